#pragma once
#include <QString>
#include <exception>
#include <stdexcept>

// A failed server operation whose error event left Fail set: the caller sees the error.
class EDatabaseError : public std::runtime_error {
public:
    EDatabaseError(int errorCode, const QString &message)
        : std::runtime_error(message.toStdString()), m_errorCode(errorCode), m_message(message) {}
    int ErrorCode() const { return m_errorCode; }
    QString Message() const { return m_message; }

private:
    int m_errorCode;
    QString m_message;
};

// A failure already reported to the player: it unwinds the caller and is never shown again.
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// A text that does not read as a number, such as a malformed version.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Missing deployment settings.
class EConfigError : public std::runtime_error {
public:
    explicit EConfigError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// What the message loop does with an error nobody caught: a silent abort is dropped,
// anything else is shown in a plain message box with its text.
void ReportUncaught(std::exception_ptr error);

// Runs an event handler so that nothing it throws leaves it; the message loop's rule applies.
template <class Handler>
void RunGuarded(Handler &&handler)
{
    try {
        handler();
    } catch (...) {
        ReportUncaught(std::current_exception());
    }
}

// The platform's plain, unspoken message box with the application's title and an OK button.
void ShowPlainMessage(const QString &text);
