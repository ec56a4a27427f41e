#pragma once

#include "dsp/RealFft.h"

#include <array>
#include <memory>

// The three fixed-length transforms of the analysis lengths 2^14, 2^15 and 2^16, each
// planned when it is first selected: a new source plans only the one it uses.
class MultiLengthFft
{
public:
    // index as for selectLength; another value selects 16384 points.
    explicit MultiLengthFft (int index = 0);
    ~MultiLengthFft();

    // 0, 1 or 2 for 16384, 32768 or 65536 points; other values are ignored.
    void selectLength (int index);
    int getSelectedLength() const noexcept;

    // Forward transform of the selected length, in RealFft's layout.
    void performFft (double* destination, const double* source) const;

    static int indexForLength (int length) noexcept;

private:
    std::array<std::unique_ptr<RealFft>, 3> transforms;
    int selected = 0;
};
