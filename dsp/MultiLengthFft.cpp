/*
 * Keeps three fixed-length real transforms, 2^14, 2^15 and 2^16 points, and runs forward
 * transforms on the one selected by index. Each RealFft is built on its first selection and then
 * kept for later use.
 */
#include "dsp/MultiLengthFft.h"

MultiLengthFft::MultiLengthFft (int index)
{
    selectLength (index >= 0 && index < 3 ? index : 0);
}

MultiLengthFft::~MultiLengthFft() = default;

void MultiLengthFft::selectLength (int index)
{
    if (index < 0 || index >= 3)
        return;
    auto& transform = transforms[(size_t) index];
    if (transform == nullptr)
        transform = std::make_unique<RealFft> (1 << (14 + index));
    selected = index;
}

int MultiLengthFft::getSelectedLength() const noexcept
{
    return transforms[(size_t) selected]->getLength();
}

void MultiLengthFft::performFft (double* destination, const double* source) const
{
    transforms[(size_t) selected]->forward (destination, source);
}

int MultiLengthFft::indexForLength (int length) noexcept
{
    int log2 = 0;
    // Finds floor (log2 (length)). For example, 40000 reaches 15 and gives index 1. Lengths below
    // 16384 give a negative index, which selectLength ignores.
    while ((1 << (log2 + 1)) <= length)
        ++log2;
    return log2 - 14;
}
