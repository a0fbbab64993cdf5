/*
 * TUTK AV library: AV clients on IOTC sessions (IOTCAPIs.h) and their IO controls, as
 * the plug-in's TUTK client calls them.
 *
 * Conventions
 *  - int results: >= 0 success (an AV index where one is returned), negative an AV_ER_*
 *    code. avInitialize must come first.
 *  - An AV index names one logged-in channel of one session, 0..maxChannels-1 as given
 *    to avInitialize. It lives until avClientStop or the close of its session; a stale
 *    index is rejected with AV_ER_INVALID_ARG.
 *  - Blocking calls wait at most their time-out (and never longer than
 *    DEVICESIM_TIMEOUT_MS for the simulator's answer); no callback is involved.
 *  - The password is never logged.
 */
#ifndef AVAPIS_H
#define AVAPIS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define AV_API __attribute__((visibility("default")))
#else
#define AV_API
#endif

#define AV_ER_NoERROR 0
#define AV_ER_INVALID_ARG (-20000)
#define AV_ER_BUFPARA_MAXSIZE_INSUFF (-20001)
#define AV_ER_EXCEED_MAX_CHANNEL (-20002)
#define AV_ER_EXCEED_MAX_SIZE (-20006)
#define AV_ER_WRONG_VIEWACCorPWD (-20009)
#define AV_ER_INVALID_SID (-20010)
#define AV_ER_TIMEOUT (-20011)
#define AV_ER_DATA_NOREADY (-20012)
#define AV_ER_INCOMPLETE_FRAME (-20013)
#define AV_ER_LOSED_THIS_FRAME (-20014)
#define AV_ER_SESSION_CLOSE_BY_REMOTE (-20015)
#define AV_ER_REMOTE_TIMEOUT_DISCONNECT (-20016)
#define AV_ER_CLIENT_EXIT (-20018)
#define AV_ER_NOT_INITIALIZED (-20019)

/* Largest IO-control payload. */
#define AV_MAX_IOCTRL_DATA_SIZE 1024

/* maxChannels: how many AV clients may live at once (1..1024); returns it. */
AV_API int avInitialize(int maxChannels);
/* Logs channel `channel` of session sid in with the view account; returns the AV
 * index. timeoutSeconds 0 waits the default. *servType and *resend (either may be null)
 * get 0. Wrong user or password: AV_ER_WRONG_VIEWACCorPWD; a channel the device does not
 * serve: AV_ER_TIMEOUT; a lost session: AV_ER_SESSION_CLOSE_BY_REMOTE. */
AV_API int avClientStart2(int sid, const char* user, const char* password, unsigned int timeoutSeconds,
                          unsigned int* servType, unsigned char channel, int* resend);
/* Ends the AV client; an IO-control receive waiting on it returns AV_ER_CLIENT_EXIT. */
AV_API void avClientStop(int avIndex);
/* Drops the frames received for the AV client and not yet read. */
AV_API int avClientCleanLocalBuf(int avIndex);
/* Sends an IO control of size 0..AV_MAX_IOCTRL_DATA_SIZE bytes; 0 when sent. */
AV_API int avSendIOCtrl(int avIndex, unsigned int type, const char* data, int size);
/* Waits up to timeoutMs for the next IO control of that AV client: its size (> 0 for
 * every answer the devices send) with *type, AV_ER_TIMEOUT when none came, and
 * AV_ER_BUFPARA_MAXSIZE_INSUFF (the message dropped) when it does not fit in size. */
AV_API int avRecvIOCtrl(int avIndex, unsigned int* type, char* buffer, int size, unsigned int timeoutMs);

/* Frames. The device sends each frame with a 16-byte frame information record, handed
 * out as it came: u16 codec id, u8 flags, u8 camera index, u8 online count, 3 reserved
 * bytes, u32 reserve word, u32 timestamp. Both receives take the oldest frame received
 * for the AV client; they wait a few milliseconds at most and never block for long.
 *
 * Results: the frame's size (copied to buffer, its information to info, at most
 * infoSize bytes; *infoOut 16), or
 *   AV_ER_DATA_NOREADY             nothing received yet
 *   AV_ER_INCOMPLETE_FRAME         a video frame that lost its tail (the bytes that came
 *                                  are copied; *actual < *expected)
 *   AV_ER_LOSED_THIS_FRAME         an audio frame that lost its tail (nothing copied)
 *   AV_ER_BUFPARA_MAXSIZE_INSUFF   the frame is larger than size: dropped, *expected says
 *                                  how large it was, nothing copied
 *   AV_ER_SESSION_CLOSE_BY_REMOTE  the device closed the session
 *   AV_ER_REMOTE_TIMEOUT_DISCONNECT the device stopped answering
 *   IOTC_ER_INVALID_SID (-14)      the session can't be used any more: the index names no
 *                                  live AV client (stopped, its session closed, never issued)
 *   AV_ER_INVALID_ARG              a null buffer or a size below 1
 * Frames queued before a loss are still handed out first. Output pointers other than
 * buffer may be null. */
AV_API int avRecvFrameData2(int avIndex, char* buffer, int size, int* actual, int* expected, char* info,
                            int infoSize, int* infoOut, unsigned int* frameNo);
AV_API int avRecvAudioData(int avIndex, char* buffer, int size, char* info, int infoSize, unsigned int* frameNo);

#ifdef __cplusplus
}
#endif

#endif
