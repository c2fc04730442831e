// For the benchmark children that run the program's own start-up: a
// file-association backend that asks the desktop nothing, so the figures
// leave out the query to the desktop's MIME database the real start makes.
#pragma once

#include "ZFileAssociations.h"

class ZBenchNoDesktopQuery : public ZFileAssocBackend
{
public:
    QString currentEnvHandlerPath() override { return {}; }
    bool isEnvHandlerRunningBundle() override { return true; }
    bool registerEnvToRunningBundle() override { return false; }
};
