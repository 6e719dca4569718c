// The screens' static button tables and the lookups the builders and the screens share.
#pragma once

#include <cstdint>
#include <span>

#include "core/ButtonDef.h"
#include "core/TextureSlots.h"
#include "script/AdvState.h"

// Context names.
// kMessageContext comes with the ADV stage's state.
inline constexpr const char kTitleContext[] = "Title";
inline constexpr const char kOmakeContext[] = "Omake";
inline constexpr const char kInitContext[] = "Init";
inline constexpr const char kSelectContext[] = "SELECT";
inline constexpr const char kSaveLoadContext[] = "SAVELOAD";
inline constexpr const char kQueryContext[] = "Query";
inline constexpr const char kDummyContext[] = "DUMMY";

namespace buttonsets {

// The message bar: ten definitions, then the two that follow it in its tables (18, 15).
std::span<const ButtonDef> MessageBar();
const ButtonDef& ExtraBarButton();  // id 10
std::span<const ButtonDef> Title();
std::span<const ButtonDef> Omake();
std::span<const ButtonDef> Init();
// Choice buttons of a layout (0: five rows, 1: three rows).
std::span<const ButtonDef> Choices(int layout);
std::span<const ButtonDef> SaveLoad();  // the 27 fixed definitions in order
const ButtonDef& SaveLoadMode(bool saveLook);
const ButtonDef& SaveSlotRow(int index);     // ids 33-40
const ButtonDef& SaveSlotLock(bool locked);  // the template, in slot-row coordinates
// Query: Yes (1), No (2), the check box (3) in its clear or ticked look.
const ButtonDef& QueryButton(int id, bool ticked);

// The first definition with that id, null when none.
const ButtonDef* FindDef(std::span<const ButtonDef> set, int32_t id);

}  // namespace buttonsets
