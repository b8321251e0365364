// The values a select's text or decimal column made lately, by their stored
// text, so that a row storing a text the column made a value of lately shares
// that value (an item's code over its rows, zero quantities, a few kinds of
// bills or hints taking turns) instead of making it anew.
#pragma once

#include <QVariant>

#include <cstring>
#include <vector>

namespace kvtsql {

class RecentTexts {
public:
    // The longest stored text kept.
    static constexpr int kLongest = 48;

    // The value made of this stored text lately, or nullptr; `at` tells keep
    // where a value made now goes. The row before's text is tried first.
    const QVariant* find(const char* text, int size, int& at)
    {
        if (m_last >= 0 && m_slots[size_t(m_last)].holds(text, size))
            return &m_slots[size_t(m_last)].value;
        if (size > kLongest) {
            at = -1;
            return nullptr;
        }
        at = slotOf(text, size);
        if (m_slots.empty() || !m_slots[size_t(at)].holds(text, size))
            return nullptr;
        m_last = at;
        return &m_slots[size_t(at)].value;
    }

    // Keeps the value made of a stored text (`at` from find), in place of
    // the one its slot held.
    void keep(int at, const char* text, int size, const QVariant& value)
    {
        m_last = at;
        if (at < 0)
            return;
        if (m_slots.empty())
            m_slots.resize(kSlots);
        Slot& s = m_slots[size_t(at)];
        std::memcpy(s.text, text, size_t(size));
        s.size = size;
        s.value = value;
    }

private:
    static constexpr int kSlots = 32;

    struct Slot {
        int size = -1;
        char text[kLongest];
        QVariant value;
        bool holds(const char* t, int n) const { return n == size && std::memcmp(t, text, size_t(n)) == 0; }
    };

    // A text's slot from its length and its first and last eight bytes
    // (texts alike in those and different between them share a slot, and
    // take turns in it).
    static int slotOf(const char* text, int size)
    {
        const int k = size < 8 ? size : 8;
        quint64 head = 0, tail = 0;
        std::memcpy(&head, text, size_t(k));
        std::memcpy(&tail, text + size - k, size_t(k));
        const quint64 h = head * 0x9E3779B97F4A7C15ull ^ (tail + quint64(size)) * 0xC2B2AE3D27D4EB4Full;
        return int(h >> 59);
    }

    std::vector<Slot> m_slots;   // kSlots of them once the first value is kept
    int m_last = -1;             // the slot of the row before's value (-1: none)
};

} // namespace kvtsql
