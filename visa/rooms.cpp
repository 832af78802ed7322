// One VISA over several rooms: a session of ours for each of the rooms'.
#include "visa/rooms.h"

#include "visa/handles.h"

#include <cstring>
#include <map>
#include <string>

namespace visasim {

namespace {

// The longest expression findRsrc accepts; strnlen reads at most one character past it, so a
// longer string is rejected as VI_ERROR_INV_EXPR without being scanned to its end.
constexpr std::size_t kMaxExpressionLength = 4096;

// A Backend that owns the joined rooms and keeps, in objects_, a handle of its own for each
// manager, find list and instrument session, mapped to the rooms' handles. Every call first looks
// its handle up there, and every handle it gives out comes from newHandle.
class Rooms : public Backend {
public:
    explicit Rooms(std::vector<Room> rooms) : rooms_(std::move(rooms)) {}

    ViStatus openDefaultRM(ViSession *rm) override
    {
        if (!rm)
            return VI_ERROR_INV_PARAMETER;
        *rm = VI_NULL;
        // A manager of ours opens one manager in every room; inner[i] holds room i's, VI_NULL
        // where that room refused.
        Object o;
        o.kind = Kind::Rm;
        o.inner.assign(rooms_.size(), VI_NULL);
        // The first room's error is kept but answered only when no room opened. With two rooms
        // where the first fails and the second succeeds, the call succeeds and inner is {VI_NULL,
        // the second room's manager}.
        ViStatus first = VI_SUCCESS;
        bool any = false;
        for (std::size_t i = 0; i < rooms_.size(); ++i) {
            ViSession inner = VI_NULL;
            const ViStatus st = rooms_[i].backend->openDefaultRM(&inner);
            if (st < 0) {
                if (first >= 0)
                    first = st;
                continue;
            }
            o.inner[i] = inner;
            any = true;
        }
        if (!any)
            return first;
        *rm = newHandle();
        // A manager's rm field holds its own handle; close depends on this when it sweeps away the
        // manager's children.
        o.rm = *rm;
        objects_.insert_or_assign(*rm, std::move(o));
        return VI_SUCCESS;
    }

    ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                      ViChar desc[VI_FIND_BUFLEN]) override
    {
        if (list)
            *list = VI_NULL;
        if (count)
            *count = 0;
        Object *r = find(rm, Kind::Rm);
        if (!r)
            return VI_ERROR_INV_OBJECT;
        if (!expr || strnlen(expr, kMaxExpressionLength + 1) > kMaxExpressionLength)
            return VI_ERROR_INV_EXPR;
        Object found;
        found.kind = Kind::FindList;
        found.rm = rm;
        // Not found is the default answer. Any other error from a room replaces it, the last such
        // one winning, but it is answered only when no room found anything. Rooms answering NFOUND
        // and INV_EXPR give INV_EXPR, while one match in any room gives success.
        ViStatus failure = VI_ERROR_RSRC_NFOUND;
        for (std::size_t i = 0; i < rooms_.size(); ++i) {
            // Rooms this manager could not open in are skipped.
            if (r->inner[i] == VI_NULL)
                continue;
            Backend &b = *rooms_[i].backend;
            ViFindList innerList = VI_NULL;
            ViUInt32 n = 0;
            ViChar name[VI_FIND_BUFLEN];
            // Each room's list is drained at once, in room order, so the caller's list is the
            // rooms' names one after another. The room's first name comes back in `name`, and the
            // rest come through findNext, up to the count n that the room gave.
            const ViStatus st = b.findRsrc(r->inner[i], expr, &innerList, &n, name);
            if (st < 0) {
                if (st != VI_ERROR_RSRC_NFOUND)
                    failure = st; // a bad expression is bad in every room
                continue;
            }
            found.matches.emplace_back(name);
            // The loop stops early if the room's findNext fails before n names.
            for (ViUInt32 k = 1; k < n && b.findNext(innerList, name) >= 0; ++k)
                found.matches.emplace_back(name);
            // The room's list is closed as soon as it is drained; only the copied names live on.
            if (innerList != VI_NULL)
                b.close(innerList);
        }
        if (found.matches.empty())
            return failure;
        // The first name is answered at once and next starts at 1, so findNext gives the second.
        // With rooms giving 2 and 3 names, count is 5, desc holds the first room's first name, and
        // four findNext calls succeed before VI_ERROR_RSRC_NFOUND.
        copyName(found.matches[0], desc);
        found.next = 1;
        if (count)
            *count = static_cast<ViUInt32>(found.matches.size());
        // Without a list pointer, the names are dropped once the count and the first name are
        // given.
        if (list) {
            *list = newHandle();
            objects_.insert_or_assign(*list, std::move(found));
        }
        return VI_SUCCESS;
    }

    ViStatus findNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]) override
    {
        Object *o = find(list, Kind::FindList);
        if (!o)
            return VI_ERROR_INV_OBJECT;
        // An exhausted list answers not found on this and every later call.
        if (o->next >= o->matches.size())
            return VI_ERROR_RSRC_NFOUND;
        copyName(o->matches[o->next++], desc);
        return VI_SUCCESS;
    }

    ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession *vi) override
    {
        if (vi)
            *vi = VI_NULL;
        Object *r = find(rm, Kind::Rm);
        if (!r)
            return VI_ERROR_INV_OBJECT;
        // *vi was cleared above, before any check, so every failure here leaves it VI_NULL.
        if (!vi)
            return VI_ERROR_INV_PARAMETER;
        if (!name)
            return VI_ERROR_INV_RSRC_NAME;
        // roomOf alone picks the room. If this manager never opened in that room, the resource is
        // not found, and no other room is tried.
        const std::size_t room = roomOf(name);
        if (r->inner[room] == VI_NULL)
            return VI_ERROR_RSRC_NFOUND;
        ViSession inner = VI_NULL;
        const ViStatus st = rooms_[room].backend->open(r->inner[room], name, mode, timeout, &inner);
        if (st < 0)
            return st;
        *vi = newHandle();
        Object o;
        o.kind = Kind::Instr;
        o.rm = rm;
        o.room = room;
        o.session = inner;
        objects_.insert_or_assign(*vi, std::move(o));
        // The room's own status is passed on, so a warning reaches the caller with the session
        // already registered.
        return st;
    }

    ViStatus close(ViObject vi) override
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        ViStatus st = VI_SUCCESS;
        // A manager's close answers success whatever its rooms answer; only an instrument's close
        // can fail.
        if (it->second.kind == Kind::Instr) {
            // A session its room no longer knows (its manager closed there)
            // is closed all the same.
            st = rooms_[it->second.room].backend->close(it->second.session);
            if (st == VI_ERROR_INV_OBJECT)
                st = VI_SUCCESS;
        } else if (it->second.kind == Kind::Rm) {
            // Each room closes what it opened under its manager.
            for (std::size_t i = 0; i < rooms_.size(); ++i)
                if (it->second.inner[i] != VI_NULL)
                    rooms_[i].backend->close(it->second.inner[i]);
            // Instrument sessions and find lists opened under this manager go with it. The
            // manager's own entry, whose rm is itself, is skipped here and erased by key below.
            for (auto o = objects_.begin(); o != objects_.end();) {
                if (o->first != vi && o->second.rm == vi)
                    o = objects_.erase(o);
                else
                    ++o;
            }
        }
        objects_.erase(vi);
        return st;
    }

    ViStatus parseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType, ViUInt16 *intfNum,
                       ViChar *rsrcClass, ViChar *expandedName, ViChar *alias) override
    {
        Object *r = find(rm, Kind::Rm);
        if (!r)
            return VI_ERROR_INV_OBJECT;
        if (!name)
            return VI_ERROR_INV_RSRC_NAME;
        // A name is routed as in open: only the room that roomOf picks is asked.
        const std::size_t room = roomOf(name);
        if (r->inner[room] == VI_NULL)
            return VI_ERROR_RSRC_NFOUND;
        return rooms_[room].backend->parseRsrc(r->inner[room], name, intfType, intfNum,
                                               rsrcClass, expandedName, alias);
    }

    ViStatus getAttribute(ViObject vi, ViAttr attr, void *value) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        // route supplies the room and that room's handle; its error, for an unknown handle or a
        // find list, is answered unchanged.
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->getAttribute(inner, attr, value);
    }

    ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->setAttribute(inner, attr, value);
    }

    // For a manager handle, route still gives its first open room, which then answers this call
    // itself.
    ViStatus in16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->in16(inner, space, offset, value);
    }

    ViStatus out16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->out16(inner, space, offset, value);
    }

    ViStatus moveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                      ViUInt16 *buf) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->moveIn16(inner, space, offset, count, buf);
    }

    ViStatus moveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                       ViUInt16 *buf) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->moveOut16(inner, space, offset, count, buf);
    }

    ViStatus eventsOff(bool discard, ViSession vi, ViEventType event, ViUInt16 mechanism) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->eventsOff(discard, inner, event, mechanism);
    }

    ViStatus lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->lock(inner, lockType, timeout);
    }

    ViStatus unlock(ViSession vi) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        if (ViStatus st = route(vi, b, inner); st < 0)
            return st;
        return b->unlock(inner);
    }

    ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[256]) override
    {
        Backend *b = nullptr;
        ViObject inner = VI_NULL;
        // route sets inner only on success, so after a failure the first room is asked with
        // VI_NULL.
        if (route(vi, b, inner) < 0)
            b = rooms_.front().backend.get(); // the texts are the same in every room
        return b->statusDesc(inner, status, desc);
    }

    void closeAll() override
    {
        // Every room drops everything it holds, and so do we; handles are never reused, so any
        // handle from before now answers VI_ERROR_INV_OBJECT.
        for (Room &room : rooms_)
            room.backend->closeAll();
        objects_.clear();
    }

private:
    enum class Kind { Rm, FindList, Instr };
    struct Object {
        Kind kind = Kind::Rm;
        // The owning manager for a find list or instrument; a manager's own handle for a manager.
        ViSession rm = VI_NULL;
        std::vector<ViSession> inner; // a manager's, one a room (VI_NULL: that room failed)
        // A find list's names in room order; next is the index of the one findNext gives.
        std::vector<std::string> matches;
        std::size_t next = 0;
        std::size_t room = 0;          // an instrument's
        ViSession session = VI_NULL;   // its session in that room
    };

    Object *find(ViObject vi, Kind kind)
    {
        auto it = objects_.find(vi);
        return it == objects_.end() || it->second.kind != kind ? nullptr : &it->second;
    }

    // The first room whose serves accepts the name wins, and a null serves accepts anything. The
    // last room is never asked and takes what is left. With rooms {modules with isGpibVxiName,
    // mainframe}, "GPIB-VXI0::1::INSTR" goes to 0 and "VXI0::1::INSTR" to 1.
    std::size_t roomOf(std::string_view name) const
    {
        for (std::size_t i = 0; i + 1 < rooms_.size(); ++i)
            if (!rooms_[i].serves || rooms_[i].serves(name))
                return i;
        return rooms_.size() - 1;
    }

    // An instrument goes to its room; a manager's own attributes and events
    // are the first room's that it opened in.
    ViStatus route(ViObject vi, Backend *&b, ViObject &inner)
    {
        auto it = objects_.find(vi);
        if (it == objects_.end())
            return VI_ERROR_INV_OBJECT;
        const Object &o = it->second;
        if (o.kind == Kind::Instr) {
            b = rooms_[o.room].backend.get();
            inner = o.session;
            return VI_SUCCESS;
        }
        if (o.kind == Kind::Rm) {
            for (std::size_t i = 0; i < rooms_.size(); ++i) {
                if (o.inner[i] != VI_NULL) {
                    b = rooms_[i].backend.get();
                    inner = o.inner[i];
                    return VI_SUCCESS;
                }
            }
        }
        // Reached for find lists, the only other kind.
        return VI_ERROR_NSUP_OPER; // a find list of ours has no attributes to give
    }

    std::vector<Room> rooms_;
    std::map<ViObject, Object> objects_;
};

} // namespace

// Only the first eight characters count, with ASCII letters in `name` upper-cased first.
// "gpib-vxi0::1::INSTR" passes; "GPIB0::1::INSTR" fails where '0' meets '-'.
bool isGpibVxiName(std::string_view name)
{
    constexpr std::string_view kPrefix = "GPIB-VXI";
    if (name.size() < kPrefix.size())
        return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kPrefix[i])
            return false;
    }
    return true;
}

std::unique_ptr<Backend> joinRooms(std::vector<Room> rooms)
{
    // The order of rooms matters: it decides both which room roomOf picks and the order of names
    // in a find list.
    return std::make_unique<Rooms>(std::move(rooms));
}

} // namespace visasim
