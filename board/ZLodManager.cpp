#include "ZLodManager.h"

ZLodManager::ZLodManager(ZGraphicsItem* owner)
    : m_owner(owner)
{ }

void ZLodManager::reset(const QImage& source, int shownWidth)
{
    m_source = source;
    m_shownWidth = shownWidth;
}

void ZLodManager::update(double) { }

void ZLodManager::flush() { }

void ZLodManager::cancel() { }
