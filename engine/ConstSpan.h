#pragma once

#include <cstddef>

// A read-only view of count values someone else owns; valid only while the owner keeps
// them (for an analysis thread's results: while the SourceReadLock that lent it lives).
template <typename Value>
class ConstSpan
{
public:
    constexpr ConstSpan() noexcept = default;
    constexpr ConstSpan (const Value* first, int count) noexcept : values (first), length (first != nullptr ? count : 0)
    {
    }

    constexpr const Value* data() const noexcept { return values; }
    constexpr int size() const noexcept { return length; }
    constexpr bool empty() const noexcept { return length <= 0; }
    template <typename Index>
    constexpr const Value& operator[] (Index i) const noexcept
    {
        return values[i];
    }
    constexpr const Value* begin() const noexcept { return values; }
    constexpr const Value* end() const noexcept { return values + length; }

private:
    const Value* values = nullptr;
    int length = 0;
};
