#pragma once

#include "ZPrompt.h"

// The prompt layer's handler for people: message boxes and the platform's
// file dialogs. GUI thread only.
class ZWidgetPrompt : public ZPrompt::Handler
{
public:
    ZPrompt::Button message(const ZPrompt::Message& message) override;
    QStringList files(const ZPrompt::FileRequest& request) override;
    std::optional<quint32> color(const ZPrompt::ColorRequest& request) override;
    std::optional<QString> text(const ZPrompt::TextRequest& request) override;
    int choice(const ZPrompt::ChoiceRequest& request) override;
};
