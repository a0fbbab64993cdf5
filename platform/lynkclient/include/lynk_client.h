/*
 * LynkClient: the peer-to-peer device SDK, as the plug-in and sdkprobe call it.
 *
 * Conventions
 *  - Handles (connection, record search, playback, file find) are pointer-sized opaque
 *    values; 0 (NULL) is never a valid handle. A handle that was closed, or never
 *    issued, is rejected with LYNK_ERR_FAILED (or 0 / NULL where a handle is returned).
 *  - int results: 0 success, negative failure. Connect and login also return
 *    LYNK_ERR_TIMEOUT (1) when the device does not answer in time and, for login and
 *    a verify-token connect, LYNK_ERR_AUTH (2) for a wrong user, password or token.
 *  - Blocking calls (connect, login, stream open/close/change, record search and
 *    playback start, file find) return their result. Their events are also reported
 *    through the callbacks.
 *  - Callbacks come on the SDK's own threads: for each connection handle one thread,
 *    in order, never from inside the API call that caused them, and never after
 *    lynk_close() of that handle has returned. A callback may call the SDK, including
 *    lynk_close() of its own handle. lynk_close() waits for a callback of that handle
 *    that is running on another thread, so never call it while holding a lock that
 *    the callbacks take. A handle whose link was lost keeps one idle thread until it
 *    is closed. Data pointers handed to a callback are valid
 *    only during the call; texts are NUL-terminated (data buffers carry a NUL after
 *    their `size` bytes as well).
 *  - The SDK talks only to the device simulator at DEVICESIM_ADDR (default
 *    127.0.0.1:17800, loopback only). DEVICESIM_TIMEOUT_MS (default 5000) is the time
 *    it waits for a device's answer.
 *  - Nothing the SDK logs contains a password or a verify token.
 */
#ifndef LYNK_CLIENT_H
#define LYNK_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LYNK_API __attribute__((visibility("default")))
#else
#define LYNK_API
#endif

typedef void* lynk_handle_t;  /* a connection */
typedef void* lynk_search_t;  /* a record search */
typedef void* lynk_play_t;    /* a remote playback */
typedef void* lynk_find_t;    /* a file find */

/* Result codes. */
#define LYNK_OK 0
#define LYNK_ERR_TIMEOUT 1         /* no answer in time (connect, login) */
#define LYNK_ERR_AUTH 2            /* wrong user, password or verify token */
#define LYNK_ERR_FAILED (-1)       /* bad handle, bad argument, wrong state, link down */
#define LYNK_ERR_NOT_LYNK (-12)    /* the device does not speak this SDK's protocol */
#define LYNK_ERR_REFUSED (-13)     /* the device refused the link */
#define LYNK_ERR_CONNECT_FULL (-40) /* stream open: no stream slot left (OnOpenStream) */
#define LYNK_ERR_RESOLVE (-310)    /* no device with that id or address */
#define LYNK_ERR_NOT_LOGIN (-311)  /* the call needs a logged-in connection */
#define LYNK_ERR_CONNECT_DEV (-332) /* the device (simulator) cannot be reached */
#define LYNK_ERR_OFFLINE (-381)    /* the device is offline */

/* Disconnect reasons (slot 1). A device may also report its own reason. */
#define LYNK_REASON_CLOSED 4       /* the device closed the link */
#define LYNK_REASON_LOST 5         /* the link broke (peer gone, malformed data) */

/* Connect types for lynk_set_connect_type. */
#define LYNK_CONNECT_ANY 0
#define LYNK_CONNECT_HOLE 4
#define LYNK_CONNECT_TURN_UDP 8
#define LYNK_CONNECT_TURN_TCP 16

/* Frame types of slots 8 and 12. */
#define LYNK_FRAME_AUDIO 0
#define LYNK_FRAME_KEY 1
#define LYNK_FRAME_VIDEO 2
#define LYNK_FRAME_SIDE_DATA 15

/* Record search result: lynk_rec_find_file_next gives up to LYNK_REC_BATCH records at
 * a time. Times are seconds since 1970 (UTC). */
#define LYNK_REC_BATCH 300
typedef struct lynk_rec_record {
    uint32_t channel;    /* low byte significant */
    uint32_t type;       /* record type bit: 1 timed, 2 alarm, 4 motion, 8 manual */
    uint32_t begin_time;
    uint32_t end_time;
    uint32_t spare;      /* 0 */
} lynk_rec_record_t;     /* 20 bytes */

typedef struct lynk_rec_list {
    uint32_t count;      /* records filled, 1..LYNK_REC_BATCH */
    lynk_rec_record_t records[LYNK_REC_BATCH];
} lynk_rec_list_t;

/* File information of lynk_find_next_file, 56 bytes. */
typedef struct lynk_file_info {
    char name[40];       /* NUL-terminated */
    uint32_t begin_time; /* seconds since 1970 (UTC) */
    uint32_t end_time;
    uint32_t size;       /* bytes, at offset 48 */
    uint32_t type;
} lynk_file_info_t;

/* The 18 callback slots. Every slot gets the connection handle and the user value given
 * to lynk_create first. Slots 2, 7, 9, 10 and 11 are never called. */
typedef struct lynk_callback {
    /* 0: connected; type names the path ("LAN", "P2P", "TURN"). */
    void (*on_connect)(lynk_handle_t h, void* user, const char* type);
    /* 1: the link ended by itself (not after lynk_close); reason LYNK_REASON_* or the
     * device's own. */
    void (*on_disconnect)(lynk_handle_t h, void* user, int reason);
    void (*reserved2)(void);
    /* 3: login result, as lynk_login returned it. */
    void (*on_login_result)(lynk_handle_t h, void* user, int result);
    /* 4: result of a lynk_ptz_ctrl. */
    void (*on_ptz_result)(lynk_handle_t h, void* user, int result);
    /* 5: a stream open or change finished; err 0 or a LYNK_ERR_*; cam_des describes the
     * stream. */
    void (*on_open_stream)(lynk_handle_t h, void* user, int channel, int stream, int err,
                           const char* cam_des);
    /* 6: a stream closed. */
    void (*on_close_stream)(lynk_handle_t h, void* user, int channel, int stream);
    void (*reserved7)(void);
    /* 8: live frame. time in milliseconds since 1970; video frames carry width and
     * height, audio frames sample rate (Hz), sample width (bits) and channel count;
     * codec "H264", "h265", "G711A", "G711U", "AAC" (36-byte device header first) or
     * "AAC1". Type 15 frames carry side data. */
    void (*on_recv_frame)(lynk_handle_t h, void* user, unsigned int type, const char* data,
                          unsigned long size, unsigned int channel, unsigned long long time,
                          unsigned int width, unsigned int height, unsigned int sample_rate,
                          unsigned int sample_width, unsigned int channels, const char* codec);
    void (*reserved9)(void);
    void (*reserved10)(void);
    void (*reserved11)(void);
    /* 12: recorded frame of a playback on this handle. value: the playback position in
     * seconds since 1970; time: the frame's time in milliseconds since 1970; gen_time:
     * when it was recorded (seconds). A playback ends with an 8-byte video frame. */
    void (*on_recv_rec_frame)(lynk_handle_t h, void* user, unsigned int type, const char* data,
                              unsigned long size, unsigned int value, unsigned long long time,
                              unsigned int width, unsigned int height, unsigned int sample_rate,
                              unsigned int sample_width, unsigned int channels,
                              unsigned int gen_time, const char* codec);
    /* 13, 14: talk call and hang-up results. */
    void (*on_vop2p_call_result)(lynk_handle_t h, void* user, int result);
    void (*on_vop2p_hangup_result)(lynk_handle_t h, void* user, int result);
    /* 15: reply on a data channel (lynk_vcon_send). */
    void (*on_vcon_recv)(lynk_handle_t h, void* user, unsigned int channel, const char* data,
                         unsigned long size);
    /* 16: reply to lynk_remote_setup. */
    void (*on_remote_setup)(lynk_handle_t h, void* user, const char* data, int size);
    /* 17: an error that ends no link: (code, detail). */
    void (*on_error)(lynk_handle_t h, void* user, int code, int detail);
} lynk_callback_t;

/* Set-up. lynk_init copies the table; call it once, before anything else (a second
 * call replaces the table and returns 0). lynk_exit closes every handle. */
LYNK_API int lynk_init(const lynk_callback_t* callbacks);
LYNK_API int lynk_set_log(int level, const char* path);
LYNK_API int lynk_set_connect_type(int type);
LYNK_API int lynk_set_turn_server(const char* ip);
LYNK_API const char* lynk_get_version(void);
LYNK_API int lynk_exit(void);

/* Connections. id or ip names the device (id first); port 0 matches any port. */
LYNK_API lynk_handle_t lynk_create(void* user);
LYNK_API int lynk_connect(lynk_handle_t h, const char* id, const char* ip, uint16_t port);
LYNK_API int lynk_connect_v2(lynk_handle_t h, const char* id, const char* ip, uint16_t port);
LYNK_API int lynk_connect2(lynk_handle_t h, const char* id, const char* ip, uint16_t port,
                           const char* verify_token);
LYNK_API int lynk_login(lynk_handle_t h, const char* user, const char* password);
LYNK_API int lynk_close(lynk_handle_t h);

/* Live streams. */
LYNK_API int lynk_open_stream(lynk_handle_t h, int channel, int stream);
LYNK_API int lynk_close_stream(lynk_handle_t h, int channel, int stream);
LYNK_API int lynk_change_stream(lynk_handle_t h, int channel, int stream);

/* Control and data. Replies: slot 4, slot 16 and slot 15. */
LYNK_API int lynk_ptz_ctrl(lynk_handle_t h, int channel, int action, int value1, int value2);
LYNK_API int lynk_remote_setup(lynk_handle_t h, const char* text, int length);
LYNK_API int lynk_vcon_send(lynk_handle_t h, int channel, const char* data, int length);

/* Talk. lynk_vop2p_send fails (negative) outside a call. */
LYNK_API int lynk_vop2p_call(lynk_handle_t h, int channel);
LYNK_API int lynk_vop2p_send(lynk_handle_t h, const char* data, int length, uint64_t time,
                             const char* encoding, int sample_rate, int bits, int count,
                             float value);
LYNK_API int lynk_vop2p_hangup(lynk_handle_t h);

/* Record search over [begin, end] (seconds since 1970) of the given channels (count
 * bytes at channels, 1..256) and record types (mask 0: all). A search that finds nothing
 * is still a valid search whose next gives NULL. The list returned by next belongs to
 * the search and is valid until the next call of next or stop. */
LYNK_API lynk_search_t lynk_rec_find_file_start(lynk_handle_t h, int channel_count,
                                                const uint8_t* channels, uint64_t begin,
                                                uint64_t end, uint8_t type_mask);
LYNK_API int lynk_rec_find_file_count(lynk_search_t search);
LYNK_API lynk_rec_list_t* lynk_rec_find_file_next(lynk_search_t search);
LYNK_API int lynk_rec_find_file_stop(lynk_search_t search);

/* Remote playback of the first listed channel over [begin, end]; frames in slot 12 of
 * this handle. play_start paces at real time, play_start2 (download) 8 times faster. */
LYNK_API lynk_play_t lynk_rec_play_start(lynk_handle_t h, int channel_count,
                                         const uint8_t* channels, uint64_t begin, uint64_t end,
                                         uint8_t type);
LYNK_API lynk_play_t lynk_rec_play_start2(lynk_handle_t h, int channel_count,
                                          const uint8_t* channels, uint64_t begin, uint64_t end,
                                          uint8_t type);
LYNK_API int lynk_rec_play_pause(lynk_play_t play);
LYNK_API int lynk_rec_play_continue(lynk_play_t play);
LYNK_API int lynk_rec_play_stop(lynk_play_t play);

/* Files. condition: {channel, type mask, begin year, month, day, hour, minute, second,
 * end year, month, day, hour, minute, second} (UTC). kind must be 5. next returns 0 and
 * fills info, or -1 when no file is left. */
LYNK_API lynk_find_t lynk_find_file(lynk_handle_t h, const int* condition, int kind);
LYNK_API int lynk_find_next_file(lynk_find_t find, lynk_file_info_t* info, int kind);
LYNK_API int lynk_find_stop(lynk_find_t find, int kind);

/* Device search: asks the simulator for its devices and prints each on standard output
 * ("lynk search: id=... ip=... port=... name=... online=..."). */
LYNK_API int lynk_search_device_start(void* user);
LYNK_API int lynk_search_device_stop(void);

#ifdef __cplusplus
}
#endif

#endif /* LYNK_CLIENT_H */
