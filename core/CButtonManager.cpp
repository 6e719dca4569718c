/*
 * Keeps a stack of button contexts whose top holds the buttons every edit and every tick works on,
 * reached through m_current, which each push and pop points at the new top's list. Update runs the
 * per-tick state machine over that list, using the top context's hit map when Load succeeded, and
 * records the hovered and clicked ids that the getters return until the next tick. Pop reloads the
 * hit map from the entry and archive that Load stored in the context. Every public method takes
 * m_lock; IsHit runs only under Update's lock.
 */
#include "core/CButtonManager.h"

#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kRootName = "ROOT CONTEXT";
constexpr const char* kHitMapArchive = "data.fpk";

// Find returns this shared record on a miss and resets it to id -1 and state 0 each time, so
// anything written through it lasts only until the next miss.
ButtonItem& NoButton() {
    static ButtonItem record;
    return record;
}

// snprintf truncates to the name buffer and always terminates it; a null name gives an empty one.
void SetName(ButtonContext& context, const char* name) {
    std::snprintf(context.name, sizeof(context.name), "%s", name != nullptr ? name : "");
}

}  // namespace

// std::deque keeps references to existing elements valid across emplace_back and pop_back at its
// end, so m_current stays valid while contexts above the root come and go.
CButtonManager::CButtonManager() {
    m_stack.emplace_back();
    SetName(m_stack.back(), kRootName);
    m_current = &m_stack.back().buttons;
}

CButtonManager::~CButtonManager() {
    PopToRoot();
    std::lock_guard lock(m_lock);
    m_stack.clear();
    m_current = nullptr;
    m_hitMap.Release();
    ResetIds();
    m_enabled = false;
}

void CButtonManager::ResetIds() {
    m_hoveredId = -1;
    m_clickedId = -1;
}

// A new context starts with no hit map and no hovered or clicked id; the map of the context below
// is released here and loaded again by Pop.
void CButtonManager::Push(const char* name) {
    std::lock_guard lock(m_lock);
    m_stack.emplace_back();
    SetName(m_stack.back(), name);
    m_hitMap.Release();
    ResetIds();
    m_current = &m_stack.back().buttons;
}

void CButtonManager::Pop() {
    std::lock_guard lock(m_lock);
    // The root is never popped, so m_stack.back() is always valid.
    if (m_stack.size() <= 1) {
        return;
    }
    m_stack.pop_back();
    ButtonContext& top = m_stack.back();
    if (top.usesHitMap) {
        m_hitMap.Load(top.hitMapEntry.GetString(), top.hitMapArchive.GetString());
    } else {
        m_hitMap.Release();
    }
    ResetIds();
    m_current = &top.buttons;
    // Popping always re-enables the manager, whatever SetEnabled set before.
    m_enabled = true;
}

void CButtonManager::PopToRoot() {
    std::lock_guard lock(m_lock);
    while (m_stack.size() > 1) {
        m_stack.pop_back();
    }
    // The root's own hit map is released, not reloaded, and m_enabled is left unchanged.
    m_hitMap.Release();
    ResetIds();
    m_current = &m_stack.back().buttons;
}

void CButtonManager::ClearContext() {
    std::lock_guard lock(m_lock);
    ButtonContext& top = m_stack.back();
    top.buttons.clear();
    top.usesHitMap = false;
    for (uint8_t& flag : top.flags) {
        flag = 0;
    }
    top.drawPosition = 0;
    m_hitMap.Release();
    ResetIds();
}

void CButtonManager::ClearButtons() {
    std::lock_guard lock(m_lock);
    m_current->clear();
    ResetIds();
}

bool CButtonManager::Add(const ButtonDef* def) {
    std::lock_guard lock(m_lock);
    if (def == nullptr) {
        return false;
    }
    m_current->emplace_back(*def);
    return true;
}

void CButtonManager::Remove(int id) {
    std::lock_guard lock(m_lock);
    for (auto it = m_current->begin(); it != m_current->end(); ++it) {
        if (it->id == id) {
            // Only the first button with the id is removed; the loop returns right after erase
            // because the iterator is then invalid.
            m_current->erase(it);
            return;
        }
    }
}

ButtonItem* CButtonManager::Find(int id) {
    std::lock_guard lock(m_lock);
    for (ButtonItem& button : *m_current) {
        if (button.id == id) {
            return &button;
        }
    }
    ButtonItem& none = NoButton();
    none.id = -1;
    none.state = 0;
    return &none;
}

bool CButtonManager::Load(const char* hitMapEntry) {
    std::lock_guard lock(m_lock);
    ButtonContext& top = m_stack.back();
    // This is cleared before loading, so a failed load leaves the context on its rectangles; the
    // entry and archive are stored so that Pop can load the map again.
    top.usesHitMap = false;
    if (hitMapEntry == nullptr || !m_hitMap.Load(hitMapEntry, kHitMapArchive)) {
        return false;
    }
    top.usesHitMap = true;
    top.hitMapEntry = hitMapEntry;
    top.hitMapArchive = kHitMapArchive;
    return true;
}

void CButtonManager::SetEnabled(bool enabled) {
    std::lock_guard lock(m_lock);
    m_enabled = enabled;
}

bool CButtonManager::IsEnabled() const {
    std::lock_guard lock(m_lock);
    return m_enabled;
}

bool CButtonManager::IsHit(const ButtonItem& button, int hitId, int x, int y) const {
    // An exclusion rectangle wins over both tests; with a hit map the map's id under the pointer
    // decides, otherwise the button's screen rectangle.
    if (button.excluded && button.exclusion.Contains(x, y)) {
        return false;
    }
    if (m_stack.back().usesHitMap) {
        return hitId == button.id;
    }
    return button.screen.Contains(x, y);
}

int CButtonManager::Update(uint32_t tick, int x, int y, bool click) {
    std::lock_guard lock(m_lock);
    // The ids are cleared first, so a click is reported for one tick only, and a disabled manager
    // reports none while every button keeps its state.
    ResetIds();
    if (!m_enabled) {
        return 0;
    }
    const int hitId = m_stack.back().usesHitMap ? m_hitMap.HitTest(x, y) : -1;
    for (ButtonItem& b : *m_current) {
        const bool hit = IsHit(b, hitId, x, y);
        auto change = [&](int state) {
            b.state = state;
            b.changeEnd = tick + kChangeTicks;
        };
        // Example: a press at tick 100 turns Normal into Pressed with changeEnd 130; a release
        // over the button at tick 105 reports the click and gives Hover with changeEnd 135; moving
        // off at tick 200 gives Leaving until tick 230, when a button the pointer has not touched
        // again returns to Normal. A release off the button gives no click.
        switch (b.state) {
            case kButtonNormal:
                if (hit) {
                    change(click ? kButtonPressed : kButtonHover);
                    b.animationLength = kChangeTicks;
                }
                break;
            case kButtonHover:
                if (hit) {
                    // Staying over the button does not restart changeEnd.
                    b.state = click ? kButtonPressed : kButtonHover;
                } else {
                    change(kButtonLeaving);
                }
                break;
            case kButtonLeaving:
                if (hit) {
                    change(click ? kButtonPressed : kButtonHover);
                    b.animationLength = kChangeTicks;
                } else if (tick >= b.changeEnd) {
                    b.state = kButtonNormal;
                }
                break;
            case kButtonPressed:
                if (hit && !click) {
                    change(kButtonHover);
                    b.animationLength = kChangeTicks;
                    m_clickedId = b.id;
                } else if (!hit) {
                    change(kButtonLeaving);
                }
                break;
            default:
                if (hit && click) {
                    b.state = kButtonPressed;
                }
                break;
        }
        // Where buttons overlap, the last hit button in list order becomes the hovered id.
        if (hit) {
            m_hoveredId = b.id;
        }
    }
    return 0;
}

int CButtonManager::GetHoveredId() const {
    std::lock_guard lock(m_lock);
    return m_hoveredId;
}

int CButtonManager::GetClickedId() const {
    std::lock_guard lock(m_lock);
    return m_clickedId;
}

int CButtonManager::GetContextCount() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_stack.size());
}

ButtonContext& CButtonManager::Top() {
    // The lock covers only the lookup, not the caller's use of the returned reference.
    std::lock_guard lock(m_lock);
    return m_stack.back();
}
