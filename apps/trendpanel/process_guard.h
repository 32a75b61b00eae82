#pragma once
#include <QObject>
#include <optional>
#include <string>

// What the panel needs from its process before and around the Qt application.

// Until `displayReady()`, a fatal error of Qt's platform start (an unreachable X server, an empty
// QT_QPA_PLATFORM) ends the program with a clear message and status 2 instead of Qt's abort.
void guardDisplayStart();
void displayReady();

// SIGTERM, SIGINT and SIGHUP end the event loop like closing the window, so that the live
// recorder is stopped on every way the panel ends.
void quitOnTerminatingSignals(QObject* owner);

// The value of a long option as the bytes given on the command line ("--name VALUE" or
// "--name=VALUE", the last one counts): paths must reach the file system unchanged, which a
// QString cannot promise for names that are not UTF-8.
std::optional<std::string> rawOption(int argc, char** argv, const char* name);
// Whether a flag is present before a "--".
bool hasOption(int argc, char** argv, const char* name);
