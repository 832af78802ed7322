/* rktmv72: the instrument driver of the ТМВ72-10 ten-channel command module.
 *
 * Instrument-driver style: the session first (rktmv72_init returns it, last),
 * a status result: 0 success, negative error, positive warning. Texts are
 * UTF-8 Russian, NUL-terminated within 256 bytes. Times are in seconds.
 */
#ifndef TMV72_PLATFORM_RKTMV72_H
#define TMV72_PLATFORM_RKTMV72_H

#include "platform/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RKTMV72_CHANNELS 10
#define RKTMV72_MODEL_CODE 0x108
#define RKTMV72_MANUFACTURER_ID 0xFFC /* the maker's VXI manufacturer ID */
#define RKTMV72_TEXT_LEN 256

ViStatus rktmv72_init(ViConstRsrc rsrcName, ViBoolean idQuery, ViBoolean reset,
                      ViSession *session);
ViStatus rktmv72_close(ViSession session);
ViStatus rktmv72_reset(ViSession session);
ViStatus rktmv72_self_test(ViSession session, ViInt16 *result, ViChar message[RKTMV72_TEXT_LEN]);
ViStatus rktmv72_revision_query(ViSession session, ViChar driverRevision[RKTMV72_TEXT_LEN],
                                ViChar instrRevision[RKTMV72_TEXT_LEN]);
ViStatus rktmv72_error_message(ViSession session, ViStatus status,
                               ViChar message[RKTMV72_TEXT_LEN]);
ViStatus rktmv72_set_cmd_time(ViSession session, ViInt16 channel, double time);
ViStatus rktmv72_start(ViSession session, const ViInt16 flags[RKTMV72_CHANNELS]);
ViStatus rktmv72_command(ViSession session, ViInt16 channel, double time);
ViStatus rktmv72_group_command(ViSession session, double time,
                               const ViInt16 flags[RKTMV72_CHANNELS]);
ViStatus rktmv72_manual_cmd(ViSession session, ViInt16 channel, ViInt16 state);
ViStatus rktmv72_manual_group_cmd(ViSession session, ViInt16 state,
                                  const ViInt16 flags[RKTMV72_CHANNELS]);
ViStatus rktmv72_state(ViSession session, ViUInt16 states[RKTMV72_CHANNELS]);

#ifdef __cplusplus
}
#endif

#endif
