// The asset scrClient, the refusal notices (cases of scrClientJson's loop
// over a Deltas message): the server's text over the local player.
//
// case "noEnoughtLevel": case "notPremium": case "noItem": case "noAccess":
//     with (EntityFind(delta.entityId)) noticeRefresh(delta.message);
//     break;
#include "session/Session_Handles.h"
#include "session/scrClient/scrClient_Events.h"

void scrClient_DeltaRefusal(const ScriptVar& delta, VXObjectBase* self, VXObjectBase* other)
{
    const DeltaEvent e{"refusal", delta, self, other};
    ScriptVar id, message;
    if (!e.Read(v_entityId, "entityId", DeltaKind::Id, id) ||
        !e.Read(v_message, "message", DeltaKind::String, message))
        return;
    e.ToEntity(id, [&](VXObjectBase* s, VXObjectBase* o) { scrClient_RefreshNotice(message, s, o); });
}
