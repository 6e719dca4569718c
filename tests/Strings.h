// A list of strings for a test's expectation or table, built from "..."_sj literals without
// making temporaries of them. clang 14 crashes when it prints an expression holding such a
// literal (it reads the literal operator's template argument as a character pack), and it prints
// the temporaries made in a variable's initial value when its try of that value as a constant
// fails, as for
//     std::vector<std::string> v = {"あ"_sj};
//     std::string s = Box("あ"_sj);  // Box(const std::string&)
// Here the literals arrive as references to their arrays. Elsewhere a literal that would become
// such a temporary is named first: `constexpr auto& kName = "..."_sj;`.
#pragma once

#include <string>
#include <vector>

template <typename... Texts>
std::vector<std::string> Strings(const Texts&... texts) {
    return {std::string(texts)...};
}
