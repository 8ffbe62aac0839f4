// A stand-in for the ALSA sequencer, preloaded into Qtractor by its host
// test: Qtractor will not start a session without a sequencer, and a CI
// machine has none (no /dev/snd/seq, and no way to load the kernel's). Each
// call that takes a sequencer handle answers as an empty sequencer would:
// opening and making ports and a queue succeed, no other client or port is
// there, no event ever arrives, and events sent are dropped. The calls on
// plain info records stay alsa-lib's own.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <unistd.h>

namespace
{
// Any address will do as the handle: nothing dereferences it but us.
char handle;
int nextPort = 0;
// A pipe nobody writes to: the descriptor Qtractor's input thread polls.
int quietPipe[2] = { -1, -1 };

int quietDescriptor()
{
    if (quietPipe[0] < 0 && pipe (quietPipe) != 0)
        return -1;
    return quietPipe[0];
}
} // namespace

extern "C"
{
int snd_seq_open (snd_seq_t** seq, const char*, int, int)
{
    *seq = reinterpret_cast<snd_seq_t*> (&handle);
    return 0;
}
int snd_seq_close (snd_seq_t*) { return 0; }
int snd_seq_client_id (snd_seq_t*) { return 128; }
int snd_seq_set_client_name (snd_seq_t*, const char*) { return 0; }
int snd_seq_create_simple_port (snd_seq_t*, const char*, unsigned int, unsigned int) { return nextPort++; }
int snd_seq_delete_simple_port (snd_seq_t*, int) { return 0; }
int snd_seq_get_port_info (snd_seq_t*, int, snd_seq_port_info_t*) { return 0; }
int snd_seq_set_port_info (snd_seq_t*, int, snd_seq_port_info_t*) { return 0; }
int snd_seq_get_any_client_info (snd_seq_t*, int, snd_seq_client_info_t*) { return -ENOENT; }
int snd_seq_get_any_port_info (snd_seq_t*, int, int, snd_seq_port_info_t*) { return -ENOENT; }
int snd_seq_query_next_client (snd_seq_t*, snd_seq_client_info_t*) { return -ENOENT; }
int snd_seq_query_next_port (snd_seq_t*, snd_seq_port_info_t*) { return -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t*, snd_seq_query_subscribe_t*) { return -ENOENT; }
int snd_seq_subscribe_port (snd_seq_t*, snd_seq_port_subscribe_t*) { return 0; }
int snd_seq_unsubscribe_port (snd_seq_t*, snd_seq_port_subscribe_t*) { return 0; }
int snd_seq_alloc_queue (snd_seq_t*) { return 0; }
int snd_seq_free_queue (snd_seq_t*, int) { return 0; }
int snd_seq_control_queue (snd_seq_t*, int, int, int, snd_seq_event_t*) { return 0; }
int snd_seq_get_queue_status (snd_seq_t*, int, snd_seq_queue_status_t*) { return 0; }
int snd_seq_get_queue_tempo (snd_seq_t*, int, snd_seq_queue_tempo_t*) { return 0; }
int snd_seq_set_queue_tempo (snd_seq_t*, int, snd_seq_queue_tempo_t*) { return 0; }
int snd_seq_set_queue_timer (snd_seq_t*, int, snd_seq_queue_timer_t*) { return 0; }
int snd_seq_poll_descriptors_count (snd_seq_t*, short) { return 1; }
int snd_seq_poll_descriptors (snd_seq_t*, struct pollfd* descriptors, unsigned int space, short events)
{
    if (space < 1)
        return 0;
    descriptors[0].fd = quietDescriptor();
    descriptors[0].events = events;
    descriptors[0].revents = 0;
    return 1;
}
int snd_seq_event_input (snd_seq_t*, snd_seq_event_t** event)
{
    *event = nullptr;
    return -EAGAIN;
}
int snd_seq_event_input_pending (snd_seq_t*, int) { return 0; }
int snd_seq_event_output (snd_seq_t*, snd_seq_event_t*) { return 0; }
int snd_seq_event_output_direct (snd_seq_t*, snd_seq_event_t*) { return 0; }
int snd_seq_drain_output (snd_seq_t*) { return 0; }
int snd_seq_drop_input (snd_seq_t*) { return 0; }
int snd_seq_drop_output (snd_seq_t*) { return 0; }
int snd_seq_remove_events (snd_seq_t*, snd_seq_remove_events_t*) { return 0; }
}
