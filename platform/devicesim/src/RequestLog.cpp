/*
 * Turns one client message into a single line of text for the log. describeRequest() switches on
 * the message type, reads the payload's fields in wire order through a WireReader and formats the
 * wanted ones into a fixed buffer, which is returned as a string. Types whose name says enough
 * return a constant text and leave the payload unread. No state is kept between calls.
 */
#include "RequestLog.h"

#include <cstdio>

namespace devicesim {

using wire::MsgType;

std::string describeRequest(MsgType type, const uint8_t* payload, size_t size)
{
    wire::WireReader r(payload, size);
    // snprintf stops at 255 characters and adds the terminator, so a long field from the client
    // shortens the line instead of overrunning the buffer.
    char line[256];
    switch (type) {
    case MsgType::Hello: {
        // Read only to move past the leading word; the other cases that start with a bare r.u32()
        // do the same.
        r.u32();
        const std::string proto = r.str(), id = r.str(), ip = r.str();
        const unsigned port = r.u16();
        // The token is reduced to whether it is empty as it is read, so its text is not at hand
        // for the line.
        const bool token = !r.str().empty();
        std::snprintf(line, sizeof line, "hello %s id \"%.64s\" address \"%.64s\" port %u%s", proto.c_str(),
                      id.c_str(), ip.c_str(), port, token ? " with a verify token" : "");
        return line;
    }
    case MsgType::Login: {
        r.u32();
        // Reading stops at the user name; what follows it in the payload is not looked at.
        const std::string user = r.str();
        std::snprintf(line, sizeof line, "login user \"%.64s\"", user.c_str());
        return line;
    }
    case MsgType::OpenStream:
    case MsgType::CloseStream:
    case MsgType::ChangeStream: {
        r.u32();
        const unsigned channel = r.u16(), stream = r.u16();
        std::snprintf(line, sizeof line, "%s stream channel %u stream %u",
                      type == MsgType::OpenStream ? "open" : type == MsgType::CloseStream ? "close" : "change",
                      channel, stream);
        return line;
    }
    case MsgType::Ptz: {
        r.u32();
        const unsigned channel = r.u16();
        const int action = r.i32(), start = r.i32(), p1 = r.i32(), p2 = r.i32();
        std::snprintf(line, sizeof line, "ptz channel %u action %d start %d (%d, %d)", channel, action, start, p1,
                      p2);
        return line;
    }
    case MsgType::Data: {
        r.u32();
        const unsigned kind = r.u8();
        const unsigned channel = r.u32();
        const std::string name = r.str();
        uint32_t n = 0;
        // Called for the length it stores in n; the bytes themselves are not logged.
        r.blob(&n);
        std::snprintf(line, sizeof line, "data kind %u channel %u \"%.64s\", %u bytes", kind, channel, name.c_str(),
                      unsigned(n));
        return line;
    }
    case MsgType::TalkCall: {
        r.u32();
        std::snprintf(line, sizeof line, "talk call channel %u", unsigned(r.u16()));
        return line;
    }
    case MsgType::TalkHangup: return "talk hang-up";
    case MsgType::TalkData: {
        std::snprintf(line, sizeof line, "talk data, %zu bytes", size);
        return line;
    }
    case MsgType::RecSearch: return "record search";
    case MsgType::PlayStart: return "playback start";
    case MsgType::PlayCtrl: {
        r.u32();
        const unsigned play = r.u32(), op = r.u8();
        std::snprintf(line, sizeof line, "playback control play %u op %u", play, op);
        return line;
    }
    case MsgType::FileFind: return "file search";
    case MsgType::ListDevices: return "device list";
    case MsgType::AvLogin: {
        r.u32();
        std::snprintf(line, sizeof line, "AV login channel %u", unsigned(r.u16()));
        return line;
    }
    case MsgType::IoCtrl: {
        r.u32();
        // The channel comes before the type in the payload, though the line prints them the other
        // way round.
        const unsigned channel = r.u16();
        const unsigned ioType = r.u32();
        std::snprintf(line, sizeof line, "IO control type %u channel %u", ioType, channel);
        return line;
    }
    default:
        std::snprintf(line, sizeof line, "message type %u", unsigned(type));
        return line;
    }
}

}  // namespace devicesim
