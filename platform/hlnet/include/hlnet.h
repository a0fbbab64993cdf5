/*
 * libhlnet: the NAT-traversal and device-access library (functions vx_p2p_*), as the
 * plug-in's hlnet connector calls it.
 *
 * Conventions
 *  - Handles are pointer-sized integers; 0 is none. Connection, record-search and
 *    playback handles are numbers issued once; a data-channel handle is the address of
 *    a vx_vcon_t record the library owns (valid until vx_p2p_vcon_destroy or the close
 *    of its connection). Unknown or stale handles are rejected, never dereferenced.
 *  - int results: 0 success; connect and login also give VX_P2P_ERR_TIMEOUT (1) and
 *    VX_P2P_ERR_AUTH (2); other failures are negative: VX_P2P_ERR_FAILED (-1) for a
 *    missing or closed handle or a bad argument, VX_P2P_ERR_NULL (-2) for a null search,
 *    play or data-channel handle, and the VX_P2P_ERR_* codes below.
 *  - Callbacks come on the library's threads: per connection handle one thread, in
 *    order, never from inside the API call that caused them and never after
 *    vx_p2p_close() of that handle has returned (a playback's frame callback: never
 *    after vx_p2p_rec_PlaybackStop() of it has returned; a data channel's reply: never
 *    after vx_p2p_vcon_destroy() of it has returned). A callback may call the
 *    library. These calls wait for such a callback running on another thread, so never
 *    make them while holding a lock that the callbacks take. Data handed to a callback is valid during the call; it carries a NUL after
 *    its `size` bytes.
 *  - The library talks only to the device simulator at DEVICESIM_ADDR (default
 *    127.0.0.1:17800, loopback only); DEVICESIM_TIMEOUT_MS (default 5000) bounds every
 *    wait for a device's answer. It logs no password or verify token.
 */
#ifndef HLNET_H
#define HLNET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VX_P2P_API __attribute__((visibility("default")))
#else
#define VX_P2P_API
#endif

typedef intptr_t VX_P2P_HANDLE;   /* a connection */
typedef intptr_t VX_VCON_HANDLE;  /* address of a vx_vcon_t, or -1 on failure */
typedef intptr_t VX_TASK_HANDLE;  /* a record search */
typedef intptr_t VX_PLAY_HANDLE;  /* a remote playback */

#define VX_P2P_OK 0
#define VX_P2P_ERR_TIMEOUT 1
#define VX_P2P_ERR_AUTH 2
#define VX_P2P_ERR_FAILED (-1)
#define VX_P2P_ERR_NULL (-2)
#define VX_P2P_ERR_NOT_LOGIN (-4)
#define VX_P2P_ERR_UNKNOWN_DEVICE (-20)
#define VX_P2P_ERR_OFFLINE (-21)
#define VX_P2P_ERR_REFUSED (-22)
#define VX_P2P_ERR_UNREACHABLE (-23)   /* the simulator cannot be reached */
#define VX_P2P_ERR_NOT_SUPPORTED (-24) /* the device does not speak this protocol */

/* Disconnect reasons (slot 1). A device may also report its own reason. */
#define VX_P2P_REASON_CLOSED (-10)
#define VX_P2P_REASON_LOST (-11)

/* A data channel. Word 1 is the connection it belongs to. */
typedef struct vx_vcon {
    intptr_t id;
    VX_P2P_HANDLE p2p;
    char name[32];
} vx_vcon_t;

/* Record search results: up to VX_REC_BATCH records a call of FindFileNext. Times are
 * seconds since 1970 (UTC). */
#define VX_REC_BATCH 300
typedef struct vx_rec_record {
    uint32_t channel;
    uint32_t type;
    uint32_t begin_time;
    uint32_t end_time;
} vx_rec_record_t; /* 16 bytes */

typedef struct vx_rec_list {
    uint32_t count;
    vx_rec_record_t records[VX_REC_BATCH];
} vx_rec_list_t;

/* Device search result, 104 bytes. */
typedef struct vx_search_result {
    char dev_id[32];
    char ip[20];
    uint32_t port;
    char name[48];
} vx_search_result_t;

/* A piece of a long message (slot 12). This library sends no chunked messages. */
typedef struct vx_chunk {
    uint32_t total_length;
    uint32_t offset;
    uint32_t chunk_length;
    const char* data;
} vx_chunk_t;

typedef void (*vx_p2p_search_cb)(const vx_search_result_t* result, void* user);
/* result: 1 online, 0 offline, VX_P2P_ERR_UNKNOWN_DEVICE, VX_P2P_ERR_UNREACHABLE. */
typedef void (*vx_p2p_online_cb)(int result, void* user);
/* Recorded frames of a playback: type 0 audio, 1 key, 2 video; timestamp in ms since
 * 1970; extra the playback position in seconds. A playback ends with an 8-byte video
 * frame. */
typedef void (*vx_p2p_playback_cb)(const char* data, int size, int type, int width, int height,
                                   const char* codec, int sample_rate, int sample_width,
                                   int channels, int gen_time, uint64_t timestamp, int extra,
                                   void* user);

/* The 13 callback slots. Slots 2 and 6 are never called; 7, 10 and 12 are not called
 * by this library. */
typedef struct vx_p2p_callback {
    void (*on_connect)(VX_P2P_HANDLE h, int result);                        /* 0 */
    void (*on_disconnect)(VX_P2P_HANDLE h, int reason);                     /* 1 */
    void (*reserved2)(void);                                                /* 2 */
    /* 3: live frame; timestamp (ms since 1970) in two halves; codec as LynkClient's. */
    void (*on_recv_frame)(VX_P2P_HANDLE h, uint16_t type, const char* data, int size,
                          uint32_t ts_low, uint32_t ts_high, int width, int height,
                          int sample_rate, int sample_width, int channels, const char* codec);
    void (*on_login_result)(VX_P2P_HANDLE h, int result);                   /* 4 */
    void (*on_ptz_result)(VX_P2P_HANDLE h, int result);                     /* 5 */
    void (*reserved6)(void);                                                /* 6 */
    void (*on_event)(VX_P2P_HANDLE h, int value);                           /* 7 */
    void (*on_error)(VX_P2P_HANDLE h, int code, int detail);                /* 8 */
    void (*on_vcon_recv)(vx_vcon_t* vcon, const char* data, int length);    /* 9 */
    void (*on_connect_req)(VX_P2P_HANDLE h, int a, int b, int c, uint16_t d, int e); /* 10 */
    void (*on_open_channel)(VX_P2P_HANDLE h, int channel, int stream, int result);  /* 11 */
    void (*on_recv_chunk)(VX_P2P_HANDLE h, vx_chunk_t* chunk);              /* 12 */
} vx_p2p_callback_t;

VX_P2P_API int vx_p2p_init(const vx_p2p_callback_t* callbacks);
VX_P2P_API int vx_p2p_set_debug_level(int level);

VX_P2P_API VX_P2P_HANDLE vx_p2p_create_p2phandle(void);
/* Creates a handle and connects it by device id or address; 0 on failure. */
VX_P2P_API VX_P2P_HANDLE vx_p2p_connect(const char* dev_id, const char* ip);
VX_P2P_API int vx_p2p_connect2(VX_P2P_HANDLE h, const char* dev_id, const char* ip, uint16_t port,
                               const char* verify_token);
VX_P2P_API int vx_p2p_connect3(VX_P2P_HANDLE h, const char* dev_id, const char* ip, uint16_t port);
VX_P2P_API const char* vx_p2p_GetConnectProto(VX_P2P_HANDLE h);
VX_P2P_API const char* vx_p2p_GetConnectStepStr(VX_P2P_HANDLE h, int step);
VX_P2P_API int vx_p2p_close(VX_P2P_HANDLE h);
VX_P2P_API int vx_p2p_login(VX_P2P_HANDLE h, const char* user, const char* password);
VX_P2P_API int vx_p2p_open_channel(VX_P2P_HANDLE h, int channel, int stream, int open);
VX_P2P_API int vx_p2p_ptz_ctrl(VX_P2P_HANDLE h, int channel, int code, int start, int p1, int p2);
VX_P2P_API int vx_p2p_getChannelCount(VX_P2P_HANDLE h);

VX_P2P_API VX_VCON_HANDLE vx_p2p_vcon_create(VX_P2P_HANDLE h, const char* name);
VX_P2P_API int vx_p2p_vcon_send(VX_VCON_HANDLE vcon, int length, const char* data);
VX_P2P_API int vx_p2p_vcon_destroy(VX_VCON_HANDLE vcon);

VX_P2P_API VX_TASK_HANDLE vx_p2p_rec_FindFileTaskStart(VX_P2P_HANDLE h, const uint8_t* channels,
                                                       int count, uint32_t begin, uint32_t end,
                                                       int type_mask);
VX_P2P_API int vx_p2p_rec_FindFileCount(VX_TASK_HANDLE task);
/* The list belongs to the search; valid until the next call or the close. */
VX_P2P_API vx_rec_list_t* vx_p2p_rec_FindFileNext(VX_TASK_HANDLE task);
/* Ends the search and clears *task. */
VX_P2P_API int vx_p2p_rec_FindFileTaskClose(VX_TASK_HANDLE* task);

/* download 0 plays at real time, 1 sends 8 times faster (for saving to a file). */
VX_P2P_API VX_PLAY_HANDLE vx_p2p_rec_PlaybackStartV2(VX_P2P_HANDLE h, const uint8_t* channels,
                                                     int count, uint32_t begin, uint32_t end,
                                                     int type_mask, int download,
                                                     vx_p2p_playback_cb callback, void* user);
VX_P2P_API int vx_p2p_rec_PlaybackPause(VX_PLAY_HANDLE play);
VX_P2P_API int vx_p2p_rec_PlaybackContinue(VX_PLAY_HANDLE play);
/* Not supported by the simulated devices: VX_P2P_ERR_FAILED. */
VX_P2P_API int vx_p2p_rec_PlaybackSeek(VX_PLAY_HANDLE play, int a, int b, int c);
VX_P2P_API int vx_p2p_rec_PlaybackStop(VX_PLAY_HANDLE play);

VX_P2P_API int vx_p2p_vop2p_call(VX_P2P_HANDLE h, int channel);
VX_P2P_API int vx_p2p_vop2p_hangup(VX_P2P_HANDLE h);
VX_P2P_API int vx_p2p_vop2p_talk_send(VX_P2P_HANDLE h, const char* data, int length, uint64_t time,
                                      const char* encoding, int sample_rate, int bits, int count,
                                      float value);
/* The simulated devices keep no alarm messages: 0, nothing reported. */
VX_P2P_API int vx_p2p_pull_alarmmsg(VX_P2P_HANDLE h, int a, int b, int c, int d);

/* Library-wide client information; stored, never sent anywhere but the simulator. */
VX_P2P_API int vx_p2p_set_clienttype(int type);
VX_P2P_API int vx_p2p_set_clientinfo_type(int type);
VX_P2P_API int vx_p2p_set_clientinfo_imei(const char* text);
VX_P2P_API int vx_p2p_set_clientinfo_isp(const char* text);
VX_P2P_API int vx_p2p_set_clientinfo_bundleid(const char* text);
VX_P2P_API int vx_p2p_set_clientinfo_version(const char* text);
VX_P2P_API int vx_p2p_set_tcpt_server(const char* host, uint16_t port);
VX_P2P_API int vx_p2p_reset_transfer(void);

/* Asks the simulator for its devices and reports each through callback, on a library
 * thread; returns at once. */
VX_P2P_API int vx_p2p_search_device(vx_p2p_search_cb callback, void* user);
/* Whether the TUTK device `uid` is online; the answer comes once through callback, on
 * a library thread, within timeout_ms. */
VX_P2P_API int vx_p2p_check_tutk_dev_online(const char* uid, int timeout_ms,
                                            vx_p2p_online_cb callback, void* user);

#ifdef __cplusplus
}
#endif

#endif /* HLNET_H */
