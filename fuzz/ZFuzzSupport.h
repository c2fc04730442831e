#pragma once

#include <QtGlobal>

// Keeps the readers' refusal messages off the fuzzer's output; install from
// LLVMFuzzerInitialize.
inline void zmSilenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
