#pragma once
#include <QString>

// Game states; the same numbers are kept in Nvx_users.GameStatus.
enum TStatusGame : int { gNot = 0, gStart = 1, gRunning = 2, gEndTime = 3, gEndQuest = 4 };

// Why a game ended.
enum class TGameOverReason { TimeOver, AllAnswered };

// The question on screen; every answer is judged against it until the next draw.
struct TCurQuestion {
    qint32 iID = 0;
    QString sQuestion;
    QString sVar1;
    QString sVar2;
    QString sVar3;
    QString sVar4; // the right answer
    qint32 iQlevel = 0;
};
