// Test support: the index of a table row, for tests that fill the column arrays by hand.
#pragma once

#include <cstddef>

namespace essai {

/// Row `i` of a column array as its index, so that the int counts of the tables index the
/// std::array columns without a conversion warning.
/// A negative `i` gives a huge index; std::array::at then throws and operator[] is undefined.
inline std::size_t rang(int i) {
    return static_cast<std::size_t>(i);
}

}  // namespace essai
