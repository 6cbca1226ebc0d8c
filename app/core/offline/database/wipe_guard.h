#pragma once

#include <QtGlobal>

#include <memory>
#include <stdexcept>

namespace lapidor {

// Thrown by a cache write whose read began before the local store was wiped.
class StoreWiped : public std::runtime_error
{
public:
    StoreWiped() : std::runtime_error("local store wiped since this read began; write dropped") {}
};

// The wipe generation of one AppDatabase object, noted when a read begins. The write that
// belongs to the read checks it right before the write is issued: operations run in call
// order, so a write issued after a wipe was asked for would carry the ended session's data
// into the next one. A write issued before the wipe is removed by it.
//
// It watches the object it was taken from; after a sign-out the container opens a new object
// over the same file, and the old one is where the wipe was counted.
class WipeGuard
{
public:
    WipeGuard(std::shared_ptr<const quint64> counter, quint64 generation)
        : m_counter(std::move(counter)), m_generation(generation)
    {
    }

    bool isCurrent() const { return *m_counter == m_generation; }
    // Throws StoreWiped unless isCurrent().
    void check() const
    {
        if (!isCurrent())
            throw StoreWiped();
    }

private:
    std::shared_ptr<const quint64> m_counter;
    quint64 m_generation;
};

} // namespace lapidor
