// Helpers of the add-on tests: add-on archives written into the scratch folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/FpkTestUtil.h"
#include "tools/lib/FpkWriter.h"

// Writes an archive holding the given (name, text) entries.
inline void WriteArchive(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    tools::FpkWriter writer;
    for (const auto& [name, text] : entries) writer.Add(name, std::string_view(text));
    ASSERT_TRUE(writer.WriteTo(path));
}

inline std::string DlcDef(int id, const std::string& name = "ITEM") {
    return "GAMETITLE=VarentioEx\r\nTYPE=DLC\r\nDLCID=" + std::to_string(id) +
           "\r\nDLCNAME=" + name + "\r\n";
}

inline std::string PatchDef(const std::string& version) {
    return "GAMETITLE=VARENTIOEX\r\nTYPE=patch\r\nPATCHVER=" + version + "\r\n";
}
