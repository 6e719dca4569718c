// A table of KEY=text lines (the hint texts of the screens) answering lookups by key.
#pragma once

#include <map>

#include "engine/CQnString.h"

class CStringTable {
public:
    CStringTable() = default;
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;
    virtual ~CStringTable();

    // Adds the definitions of the text's CR LF-ended lines; a later key replaces an earlier one.
    void Load(const CQnString& text);
    // The text of the key, or an empty text (never null) when the table lacks it.
    const char* Get(const CQnString& key);

private:
    std::map<CQnString, CQnString> m_entries;
    CQnString m_emptyText;
};
