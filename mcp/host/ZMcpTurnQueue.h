#pragma once

#include <QHash>
#include <QList>

#include <utility>

// Work waiting per caller, handed out one item per caller in turn: a caller
// that queues many waits behind nobody but itself. A caller is in the turns
// exactly while it has work waiting. One thread at a time.
template <typename Caller, typename Work>
class ZMcpTurnQueue
{
public:
    bool isEmpty() const { return m_turns.isEmpty(); }

    void append(const Caller& caller, Work work)
    {
        QList<Work>& waiting = m_waiting[caller];
        if (waiting.isEmpty())
            m_turns.append(caller);
        waiting.append(std::move(work));
    }

    // The oldest work of the caller whose turn it is; that caller goes to
    // the back of the turns when it has more. Not on an empty queue.
    std::pair<Caller, Work> takeNext()
    {
        const Caller caller = m_turns.takeFirst();
        QList<Work>& waiting = m_waiting[caller];
        Work work = waiting.takeFirst();
        if (waiting.isEmpty())
            m_waiting.remove(caller);
        else
            m_turns.append(caller);
        return {caller, std::move(work)};
    }

    // Drops what `caller` has waiting.
    void remove(const Caller& caller)
    {
        if (m_waiting.remove(caller) > 0)
            m_turns.removeAll(caller);
    }

    void clear()
    {
        m_waiting.clear();
        m_turns.clear();
    }

private:
    QHash<Caller, QList<Work>> m_waiting;
    QList<Caller> m_turns; // callers with work waiting, next first
};
