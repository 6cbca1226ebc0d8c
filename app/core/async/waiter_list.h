#pragma once

// A Qt header first: moc cannot parse <coroutine> when it comes before any Qt header.
#include <QtGlobal>

#include <coroutine>

namespace lapidor::detail {

// Intrusive FIFO of suspended coroutines. A node unlinks itself when destroyed, so a waiter
// whose frame goes away never leaves a dangling handle behind.
class WaiterNode
{
public:
    WaiterNode() = default;
    // Awaiters are moved around before they suspend; a node is never moved once linked.
    WaiterNode(WaiterNode &&other) noexcept : handle(other.handle) {}
    WaiterNode(const WaiterNode &) = delete;
    WaiterNode &operator=(const WaiterNode &) = delete;
    ~WaiterNode() { unlink(); }

    std::coroutine_handle<> handle;

    bool linked() const { return m_owner != nullptr; }
    void unlink();

private:
    friend class WaiterList;
    class WaiterList *m_owner = nullptr;
    WaiterNode *m_prev = nullptr;
    WaiterNode *m_next = nullptr;
};

class WaiterList
{
public:
    WaiterList() = default;
    WaiterList(const WaiterList &) = delete;
    WaiterList &operator=(const WaiterList &) = delete;
    ~WaiterList()
    {
        while (m_head)
            m_head->unlink();
    }

    bool empty() const { return m_head == nullptr; }

    void pushBack(WaiterNode &node)
    {
        node.unlink();
        node.m_owner = this;
        node.m_prev = m_tail;
        node.m_next = nullptr;
        if (m_tail)
            m_tail->m_next = &node;
        else
            m_head = &node;
        m_tail = &node;
    }

    // Unlinks and returns the first waiter's handle (null when empty).
    std::coroutine_handle<> popFront()
    {
        if (!m_head)
            return {};
        WaiterNode *node = m_head;
        const auto handle = node->handle;
        node->unlink();
        return handle;
    }

private:
    friend class WaiterNode;
    WaiterNode *m_head = nullptr;
    WaiterNode *m_tail = nullptr;
};

inline void WaiterNode::unlink()
{
    if (!m_owner)
        return;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_owner->m_head = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    else
        m_owner->m_tail = m_prev;
    m_owner = nullptr;
    m_prev = m_next = nullptr;
}

} // namespace lapidor::detail
