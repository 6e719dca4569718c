#include "engine/CStringTable.h"

#include <string>
#include <string_view>

CStringTable::~CStringTable() {
    m_entries.clear();
}

void CStringTable::Load(const CQnString& text) {
    if (text.IsEmpty()) return;
    const std::string work(text.GetString());
    // Neither CR, LF nor '=' can be the trail byte of a Shift-JIS character, so plain byte
    // searches are safe here. A last line without CR LF is not read.
    size_t pos = 0;
    while (pos < work.size()) {
        const size_t end = work.find("\r\n", pos);
        if (end == std::string::npos) break;
        const std::string_view line(work.data() + pos, end - pos);
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            const std::string key(line.substr(0, equals));
            const std::string value(line.substr(equals + 1));
            m_entries[CQnString(key.c_str())] = CQnString(value.c_str());
        }
        pos = end + 2;
    }
}

const char* CStringTable::Get(const CQnString& key) {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? m_emptyText.GetString() : it->second.GetBuffer();
}
