// A piece of a text: where it starts and how many bytes it has.
#pragma once

struct StringSpan {
    int start = 0;
    int length = 0;

    bool operator==(const StringSpan&) const = default;
};
