#pragma once
#include <QProcess>
#include <string>
#include <vector>

// The recorder beside the panel: it records the demo store once, and follows a store live with
// --live. Its arguments reach it as the bytes given, so that a store name that is not UTF-8
// names the same file in both programs.

std::string recorderProgram();
// Starts the recorder with these arguments; false with the reason when it does not start.
bool startRecorder(QProcess& process, const std::vector<std::string>& args, QString* error);
// Records the demo store at `store` (its folder is created); false with a message on stderr.
bool createDemoStore(const std::string& store, const std::string& network);
// The live recorder on `store`; it ends when the panel dies, however.
bool startLiveRecorder(QProcess& process, const std::string& store, const std::string& network, double speed);
void stopRecorder(QProcess& process);
