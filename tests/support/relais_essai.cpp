// Test support: a fault of the relay (support/relais.hpp) is a failure of the test under way.
#include <gtest/gtest.h>

#include "support/relais.hpp"

namespace essai {

void signalerPanneRelais(const std::string& message) {
    ADD_FAILURE() << message;
}

}  // namespace essai
