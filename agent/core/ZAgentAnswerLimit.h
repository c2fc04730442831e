#pragma once

#include <QString>

// Model answers are outside input. The runner asks for at most 2048 tokens,
// so an answer past this size is no answer at all: the readers give nothing
// for it and log one line (never the answer's text).
constexpr qsizetype ZAgentAnswerByteLimit = 256 * 1024;

// True (after logging) when the answer is over the limit; `reader` names the
// reader in the log line.
bool agentAnswerTooLong(const QString& answer, const char* reader);
