#include "ZInlineEnvHost.h"

ZInlineEnvHost::ZInlineEnvHost(ZGraphicsItem* owner)
    : m_owner(owner)
{ }

void ZInlineEnvHost::clear() { }

void ZInlineEnvHost::setFlatMode(bool, std::function<void()> done)
{
    if (done)
        done();
}

void ZInlineEnvHost::load(std::function<void()> done)
{
    if (done)
        done();
}
