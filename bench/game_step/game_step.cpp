// Prints the server work of one answered step (session guard, stored answer, round count,
// next draw) with growing numbers of other players' answers stored. Needs the test MariaDB
// named by NOCTAVEL_TEST_DB_HOST/PORT/USER/PASSWORD.
#include "TestDatabase.h"
#include "game/TfrMain.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cstdio>

namespace {
struct Figures {
    qint64 others = 0;
    double medianUs = 0;
    double meanUs = 0;
    double p90Us = 0;
};

void growOthers(const TestDatabase &db, qint64 from, qint64 to, int firstId, int questions)
{
    // Other players' answers in batches from the server's sequence tables.
    const qint64 batch = 100000;
    for (qint64 start = from; start < to; start += batch) {
        const qint64 count = std::min(batch, to - start);
        db.exec(QStringLiteral("INSERT INTO Nvx_Games (QuestID, QVar, QTur, NvxUserID) "
                               "SELECT %1 + (s.seq %% %2), 1 + (s.seq %% 4), 1 + (s.seq %% 3), 1000000 + (s.seq %% 50000) "
                               "FROM seq_%3_to_%4 s")
                    .replace(QStringLiteral("%%"), QStringLiteral("%"))
                    .arg(firstId).arg(questions).arg(start + 1).arg(start + count));
    }
    db.exec(QStringLiteral("ANALYZE TABLE Nvx_Games"));
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TestDatabase db(true);
    if (!db.ok()) {
        std::fprintf(stderr, "no test database: %s\n", qPrintable(db.errorText()));
        return 1;
    }
    TDataModule1 dm(db.iniPath());
    DataModule1 = &dm;
    dm.Open();

    db.exec(QStringLiteral("INSERT INTO users (loginEmail, password) VALUES ('bench@example.ru', '%1')")
                .arg(TDataModule1::md5(QStringLiteral("bench"))));
    SessionUserID = db.scalar(QStringLiteral("SELECT ID FROM users WHERE loginEmail='bench@example.ru'")).toLongLong();
    SessionGUID = QUuid::createUuid().toString().toUpper();
    db.exec(QStringLiteral("INSERT INTO Nvx_users (UserID, dt, `Session`, GameStatus) VALUES (%1, NOW(), '%2', 2)")
                .arg(SessionUserID).arg(SessionGUID));
    dm.QVerGUID.SetSQL({QStringLiteral("SELECT * "), QStringLiteral("FROM Nvx_users"), QStringLiteral("WHERE Session=:Session")});
    dm.QVerGUID.BindString(QStringLiteral("Session"), SessionGUID);
    dm.QVerGUID.Open();

    const int firstId = db.scalar(QStringLiteral("SELECT MIN(Id) FROM Nvx_questions")).toInt();
    const int questions = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Nvx_questions")).toInt();

    TfrMain w; // never shown: the steps are driven directly, without pauses or dialogs
    const QList<qint64> sizes{1000, 100000, 1000000};
    const int warmup = 20;
    const int measured = 200;
    QList<Figures> table;
    qint64 stored = 0;
    for (qint64 size : sizes) {
        growOthers(db, stored, size, firstId, questions);
        stored = size;
        db.exec(QStringLiteral("DELETE FROM Nvx_Games WHERE NvxUserID=%1").arg(SessionUserID));
        w.LoadQuestion(1);
        QList<double> us;
        int inRound = 0;
        for (int i = 0; i < warmup + measured; ++i) {
            if (inRound == 20) {
                db.exec(QStringLiteral("DELETE FROM Nvx_Games WHERE NvxUserID=%1").arg(SessionUserID));
                inRound = 0;
            }
            QElapsedTimer t;
            t.start();
            w.VerMyGUID();
            w.RecordAnswer(w.CurQuestion().sVar4);
            const int count = w.CheckRound(1) == 2 ? 21 : w.RoundAnswerCount();
            w.LoadQuestion(count + 1);
            const double elapsed = t.nsecsElapsed() / 1000.0;
            ++inRound;
            if (i >= warmup)
                us << elapsed;
        }
        std::sort(us.begin(), us.end());
        double sum = 0;
        for (double v : us)
            sum += v;
        table << Figures{size, us.at(us.size() / 2), sum / us.size(), us.at(us.size() * 9 / 10)};
    }

    std::printf("game_step: server work of one answered step (guard, answer, count, draw)\n");
    std::printf("%14s %12s %12s %12s\n", "other answers", "median us", "mean us", "p90 us");
    double fastest = 0;
    double slowest = 0;
    for (const Figures &f : table) {
        std::printf("%14lld %12.0f %12.0f %12.0f\n", static_cast<long long>(f.others), f.medianUs, f.meanUs, f.p90Us);
        fastest = fastest == 0 ? f.medianUs : std::min(fastest, f.medianUs);
        slowest = std::max(slowest, f.medianUs);
    }
    std::printf("slowest/fastest median ratio: %.2f (target: under 2)\n", slowest / fastest);
    return 0;
}
