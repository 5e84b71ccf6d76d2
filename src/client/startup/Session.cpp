/*
 * Keeps the signed-in player's session globals and a registry of objects the application destroys
 * at the end of a run, newest first. EndProgramNow passes the request to an installed handler if
 * there is one. Otherwise it destroys the registry, flushes the C streams and exits with code 0.
 */
#include "Session.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <cstdio>
#include <unistd.h>

qint64 SessionUserID = 0;
QString SessionLogin;
QString SessionPasswordHash;
QString SessionGUID;
QDateTime ServerNow;
bool AppOutdated = false;

namespace {
QVector<QPointer<QObject>> &owned()
{
    static QVector<QPointer<QObject>> list;
    return list;
}

std::function<void()> &immediateEndHandler()
{
    static std::function<void()> handler;
    return handler;
}
}

void RegisterApplicationOwned(QObject *object)
{
    owned().append(object);
}

void UnregisterApplicationOwned(QObject *object)
{
    owned().removeAll(object);
}

void DestroyApplicationOwned()
{
    auto &list = owned();
    while (!list.isEmpty()) {
        // QPointer turns an object deleted elsewhere into null, and deleting null does nothing, so
        // such entries are skipped.
        QPointer<QObject> object = list.takeLast();
        delete object.data();
    }
}

void SetImmediateEndHandler(std::function<void()> handler)
{
    immediateEndHandler() = std::move(handler);
}

void EndProgramNow()
{
    if (immediateEndHandler()) {
        immediateEndHandler()();
        return;
    }
    DestroyApplicationOwned();
    std::fflush(nullptr);
    // Leaving through the message loop is not possible from a nested modal loop or a handler.
    ::_exit(0);
}
