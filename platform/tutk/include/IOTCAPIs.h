/*
 * TUTK IOTC library: sessions to devices named by UID, and the LAN search, as the
 * plug-in's TUTK client and LAN search call them.
 *
 * Conventions
 *  - int results: >= 0 success (a session id where one is returned), negative an
 *    IOTC_ER_* code.
 *  - IOTC_Initialize2 must come first; every other call fails with
 *    IOTC_ER_NOT_INITIALIZED before it. The IOTC_Setup_* time-outs are kept and only
 *    bound how long a connect waits.
 *  - Session ids are 0..IOTC_MAX_SESSIONS-1, reserved by IOTC_Get_SessionID, bound by
 *    a successful IOTC_Connect_ByUID_Parallel and freed by IOTC_Session_Close (a failed
 *    connect frees its id too). An id that is not reserved is rejected with
 *    IOTC_ER_INVALID_SID, never looked up in freed memory.
 *  - The session-status callback runs on the library's thread of that session, in order,
 *    never from inside the call that registered it and never after IOTC_Session_Close of
 *    that session has returned. A negative error means the session is lost:
 *    IOTC_ER_SESSION_CLOSE_BY_REMOTE when the device closed it, otherwise
 *    IOTC_ER_REMOTE_TIMEOUT_DISCONNECT. The callback may call the library, including
 *    IOTC_Session_Close of its own session.
 *  - The library talks only to the device simulator at DEVICESIM_ADDR (default
 *    127.0.0.1:17800, loopback only); DEVICESIM_TIMEOUT_MS (default 5000) bounds every
 *    wait for an answer.
 */
#ifndef IOTCAPIS_H
#define IOTCAPIS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define IOTC_API __attribute__((visibility("default")))
#else
#define IOTC_API
#endif

#define IOTC_ER_NoERROR 0
#define IOTC_ER_ALREADY_INITIALIZED (-3)
#define IOTC_ER_NOT_INITIALIZED (-12)
#define IOTC_ER_TIMEOUT (-13)
#define IOTC_ER_INVALID_SID (-14)
#define IOTC_ER_EXCEED_MAX_SESSION (-18)
#define IOTC_ER_CAN_NOT_FIND_DEVICE (-19)
#define IOTC_ER_SESSION_CLOSE_BY_REMOTE (-22)
#define IOTC_ER_REMOTE_TIMEOUT_DISCONNECT (-23)
#define IOTC_ER_DEVICE_NOT_LISTENING (-24)
#define IOTC_ER_NETWORK_UNREACHABLE (-41)
#define IOTC_ER_INVALID_ARG (-46)
#define IOTC_ER_DEVICE_OFFLINE (-90)
#define IOTC_ER_NO_SEARCH (-60)   /* IOTC_Search_Device_Result without a started search */

#define IOTC_MAX_SESSIONS 128

/* Session modes (first byte of st_SInfo). */
#define IOTC_MODE_P2P 0
#define IOTC_MODE_RELAY 1
#define IOTC_MODE_LAN 2

/* What IOTC_Session_Check reports of a session. Every text is terminated. */
struct st_SInfo {
    unsigned char Mode;      /* IOTC_MODE_* */
    char CorD;               /* 0: this side is the client */
    char UID[21];
    char RemoteIP[17];
    unsigned short RemotePort;
    unsigned int TX_Packetcount;
    unsigned int RX_Packetcount;
    unsigned int IOTCVersion;
    unsigned short VID, PID, GID;
    unsigned char NatType;
    unsigned char isSecure;
};

/* One LAN search result: 208 bytes, UID at 0, IP at 21, port at 68, name at 70. Every
 * text is terminated inside its field. */
struct st_SearchDeviceInfo {
    char UID[21];
    char IP[47];
    unsigned short port;
    char DeviceName[132];
    char Reserved[6];
};

typedef void (*IOTC_SessionStatusCB)(int nIOTCSessionID, int nErrorCode);

IOTC_API int IOTC_Setup_P2PConnection_Timeout(unsigned int ms);
IOTC_API int IOTC_Setup_LANConnection_Timeout(unsigned int ms);
IOTC_API int IOTC_Setup_Session_Alive_Timeout(unsigned int seconds);
/* 0, or IOTC_ER_ALREADY_INITIALIZED after the first call (the library stays usable). */
IOTC_API int IOTC_Initialize2(unsigned short udpPort);

/* A free session id, or IOTC_ER_EXCEED_MAX_SESSION. */
IOTC_API int IOTC_Get_SessionID(void);
/* Connects the reserved session sid to the device with that UID (at most 20
 * characters); returns sid. An unknown UID gives IOTC_ER_CAN_NOT_FIND_DEVICE, an offline
 * device IOTC_ER_DEVICE_OFFLINE, no answer in time IOTC_ER_TIMEOUT. */
IOTC_API int IOTC_Connect_ByUID_Parallel(const char* uid, int sid);
/* Fills *info; IOTC_ER_INVALID_SID for a session that is not connected,
 * IOTC_ER_REMOTE_TIMEOUT_DISCONNECT or IOTC_ER_SESSION_CLOSE_BY_REMOTE once lost. */
IOTC_API int IOTC_Session_Check(int sid, struct st_SInfo* info);
/* Registers (or with null, removes) the status callback of a connected session. A loss
 * is reported once per session: a session lost before any callback was registered
 * reports it to the first one registered (on the library's thread). */
IOTC_API int IOTC_Session_Check_ByCallBackFn(int sid, IOTC_SessionStatusCB callback);
/* Ends the session and frees sid; its AV clients are gone too. Waits for a status
 * callback of that session running on another thread. Unknown sid: nothing. */
IOTC_API void IOTC_Session_Close(int sid);

/* The LAN search: Start asks the network (here: the simulator) for devices for at most
 * waitMs; Result copies up to arrayLen of those found so far (getAll: ignored) and
 * returns how many, Stop ends the search. */
IOTC_API int IOTC_Search_Device_Start(int waitMs, int sendIntervalMs);
IOTC_API int IOTC_Search_Device_Result(struct st_SearchDeviceInfo* array, int arrayLen, int getAll);
IOTC_API int IOTC_Search_Device_Stop(void);

#ifdef __cplusplus
}
#endif

#endif
