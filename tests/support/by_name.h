#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vextan::test {

/// Names a parameterised test after the `name` member of its parameter.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return std::string(p.param.name);
    }
};

}  // namespace vextan::test
