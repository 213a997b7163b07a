#pragma once
#include <string>

namespace pibo {

// Numbers as the backend forms and the widgets show them: plain decimal text, shortest form that
// reads back the same (100 as "100", -1 as "-1", 0.2777778 as "0.2777778"), never an exponent.
class DecimalText {
public:
    static std::string of(float value);
    static std::string of(int value);
};

}  // namespace pibo
