// The current owner: the self (instance or struct) of the compiled function
// that is running, or null outside compiled code. Arrays record it as their
// owner when they are made or first touched, and copy on write compares
// against it. Compiled functions save it in their prologue and restore it in
// their epilogue (ScriptOwnerScope does both).
#pragma once

class VXObjectBase;

// The variable is visible here only so that compiled-code prologues and the
// array element writer read and set it without a call; everything else goes
// through the two functions.
extern constinit VXObjectBase* g_currentOwner;
inline void Script_SetCurrentOwner(VXObjectBase* owner) { g_currentOwner = owner; }
inline VXObjectBase* Script_CurrentOwner() { return g_currentOwner; }

// Makes `owner` current for the scope, restoring the previous one after.
class ScriptOwnerScope {
public:
    explicit ScriptOwnerScope(VXObjectBase* owner) : m_saved(Script_CurrentOwner()) { Script_SetCurrentOwner(owner); }
    ~ScriptOwnerScope() { Script_SetCurrentOwner(m_saved); }
    ScriptOwnerScope(const ScriptOwnerScope&) = delete;
    ScriptOwnerScope& operator=(const ScriptOwnerScope&) = delete;

private:
    VXObjectBase* m_saved;
};
