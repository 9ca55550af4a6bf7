// Whether a path that a banner shows is a whole path, or that path shortened in its middle:
// characters from its middle replaced by "...", its drive and its end kept.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace apptest {

inline testing::AssertionResult IsWholeOrShortenedInTheMiddle(const std::string& shown, const std::string& whole)
{
    if (shown == whole)
        return testing::AssertionSuccess();
    size_t at = shown.find("...");
    if (at == std::string::npos)
        return testing::AssertionFailure() << shown << " is neither " << whole << " nor shortened";
    std::string head = shown.substr(0, at);
    std::string tail = shown.substr(at + 3);
    if (head.size() < 3 || whole.compare(0, head.size(), head) != 0 || tail.size() >= whole.size() ||
        whole.compare(whole.size() - tail.size(), tail.size(), tail) != 0 || tail.find("...") != std::string::npos)
        return testing::AssertionFailure() << shown << " is not " << whole << " shortened in its middle";
    return testing::AssertionSuccess();
}

}  // namespace apptest
