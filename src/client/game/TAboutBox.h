#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The version compiled into the client, four numbers separated by full stops.
QString ProgramFileVersion();

// "О программе": the program's name, organisation, version and developer. Speaks nothing.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *lblVersionCaption = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *Copyright = nullptr;
    QLabel *Comments = nullptr;
    QPushButton *OKButton = nullptr;

    void FormCreate();

protected:
    void showEvent(QShowEvent *e) override;
};
