// The reviews, the picture thumbnails and the outside runs come later; until
// then a batch that would start a review runs nothing of it.

#include "ZAgentPanel.h"

void ZAgentPanel::startDataTagReview(const QJsonArray&) { }

void ZAgentPanel::startImageSelection(const QJsonObject&) { }

void ZAgentPanel::loadThumbnailIntoButton(QPushButton*, const QString&) { }
