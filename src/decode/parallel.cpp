// The parallel pass: worker threads decode parts of the capture ahead, each into a
// capture of its output, while the program's thread puts the parts out in order.
//
// A part's decoder cannot know the state the decoding is in where its part begins:
// that depends on every record before it. It guesses: it starts from the latest state
// the program's thread knew when the part was handed out, and decodes the records
// just before its part first (the warm-up, whose output it drops). The decoder
// forgets nearly everything within a few records; what it keeps longer (the last
// pair of each channel, the last status word of each form, the latest time stamp)
// rarely changes in between. When the part's turn comes, the program's thread
// compares the guess with the true state there (same_course): when they agree, the
// part's output is, byte for byte, what the decoding in line writes for those
// records, and its end is the true state at the next part. When they do not, or the
// part's output did not fit its room, the program's thread decodes the part itself.
// Either way the output and the summary are those of the decoding in line.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "decode/decode_internal.h"

namespace {

// Records decoded before a part to learn the state it starts in: far more than the
// decoder's window, its queue and the repeat alert's reach of REPEAT_WINDOW records.
constexpr RecordPosition WARM_UP_RECORDS = 64;
static_assert(WARM_UP_RECORDS > 2 * REPEAT_WINDOW + QUEUE_LIMIT);
// A repeat entry is renewed only when its channel is granted again. Where the
// guesses of more than one part in REDONE_PARTS_SHARE proved wrong by an entry older
// than the warm-up, the parts handed out after are warmed up twice as long, up to
// WARM_UP_MOST: a longer warm-up costs every part a tenth more, and a part decoded
// again costs the program's thread a whole part. (A light text capture full of
// repeat alerts: 223 of 20,000 parts decoded again with the warm-up held at 64,
// and 0.34 s -> 0.31 s; a busy one with one part in 600 gained nothing by it.)
constexpr RecordPosition WARM_UP_MOST = 2 * WARM_UP_RECORDS;
constexpr std::int64_t REDONE_PARTS_SHARE = 128;
constexpr std::int64_t REDONE_PARTS_LEAST = 4;  // before a few, a share says little
// The output a part may hold. Parts are sized to fill under half of it; a part
// whose output does not fit is decoded in line instead. (Pages of a part's room
// that its output never reaches are not resident: a log's parts touch a tenth of it.)
constexpr std::size_t PART_ROOM = 1024 * 1024;
// Parts beyond one a worker, decoded ahead. Writes to a file take uneven times, and
// a worker wakes late: with one, the program's thread waited for the next part at a
// third of the parts of a log to a file; with three, at one part in a thousand or
// fewer. More parts cost memory (about a hundred kilobytes each) and gained nothing
// measurable.
constexpr unsigned PARTS_AHEAD = 3;

// Records a part takes: its output should come to some tens of kilobytes, or a
// structured part's to a few hundred (a busy JSON stream writes 320 bytes a record,
// its CSV 150). Each part costs the program's thread about ten microseconds, its
// check, copies of the state and the wake of a worker, and a worker its warm-up:
// with JSON parts of 640 records the program's thread was the limit once fourteen
// workers wrote them, and --json took 0.38 s against 0.25 s with 1280.
std::uint32_t part_records_for(const Options& options) {
    if (options.part_records != 0) return options.part_records;
    if (options.quiet) return 8192;
    switch (options.form) {
    case OutputForm::json:
        return 1280;
    case OutputForm::csv:
        return 1536;
    case OutputForm::text:
        break;
    }
    return 1024;
}

enum class PartStage : std::uint8_t { free, queued, running, done };

// One part of the capture and its decoder. The program's thread owns it while free
// or done, a worker while queued or running.
//
// Parts are cut by file offsets. A part holds the records read after the reading
// first comes to start or past it, up to where it first comes to stop or past it:
// a decoder that starts reading at the start of any record or line before start
// finds the same boundaries, since it reads the same records from there on.
struct Part {
    std::int64_t warm_from = 0;    // where the warm-up starts reading: a record's or a line's start
    std::int64_t start = 0;        // the part's place in the capture, as above
    std::int64_t stop = 0;
    std::int64_t began = 0;        // where the part's first record began: the warm-up's end
    std::int64_t stop_at = 0;      // where its last record ended
    PartStage stage = PartStage::free;
    // Seeded before a guess ahead of it proved wrong: decoded again from a newer
    // state rather than checked (see decode_in_parallel).
    bool reseed = false;
    bool complete = false;         // decoded up to stop, all its output captured
    // A text capture's part whose record numbers are counted ahead (RecordCounter):
    // the records begun before start; -1 for a part that counts from a base of its own.
    std::int64_t records_before = -1;
    SummaryFacts facts;            // what the part's own records add to the summary
    DecodeState state;             // seeded by the program's thread, then the decoder's
    DecodeCarry guessed;           // the state the decoder took for the part's start
    OutputCapture capture;
    std::unique_ptr<char[]> room;
    std::unique_ptr<ActivityEvents> events;  // the messages for the activity report, when it is asked for

    explicit Part(const DecodeSetup& setup) : state(setup, facts), room(new char[PART_ROOM]) {
        // The carry is seeded anew for every part; this makes the names the fields
        // need, and only when they are gathered (8 kB a part that a plain log never reads).
        start_decode_state(state);
        capture.bytes = room.get();
        capture.capacity = PART_ROOM;
        if (setup.activity != nullptr) {
            // Not value-initialised: only the events a part notes are ever read, and
            // zeroing all of them would make every part's 64 kB resident.
            events.reset(new ActivityEvents);
            state.activity_events = events.get();
        }
    }
};

// The parts and workers of one pass; the lock guards every part's stage.
struct PartPool {
    const DecodeSetup& setup;
    std::uint16_t handle;          // the capture's
    std::int64_t start_pos;        // where the capture begins in its file
    std::int64_t record_size;       // 0 for a text capture
    std::vector<std::unique_ptr<Part>> parts;
    std::vector<std::unique_ptr<InputReader>> readers;  // one a worker
    std::vector<WorkerThread*> workers;
    std::mutex lock;
    std::condition_variable queued;   // a part was handed out, or the pass ends
    std::condition_variable decoded;  // the part the program's thread waits for is done
    Part* awaited = nullptr;          // that part, while it waits
    bool ending = false;
    std::size_t next_reader = 0;      // the reader the next worker to start takes

    explicit PartPool(const DecodeSetup& setup_) : setup(setup_) {}
    // Whatever ends the pass, the workers end with it, before the parts they use.
    ~PartPool() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            ending = true;
        }
        queued.notify_all();
        for (WorkerThread* worker : workers) join_worker(worker);
    }
};

// The part queued first, taken; nullptr once the pass ends.
Part* take_part(PartPool& pool) {
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        if (pool.ending) return nullptr;
        Part* first = nullptr;
        for (const auto& part : pool.parts) {
            if (part->stage == PartStage::queued && (first == nullptr || part->start < first->start)) first = part.get();
        }
        if (first != nullptr) {
            first->stage = PartStage::running;
            return first;
        }
        pool.queued.wait(guard);
    }
}

// The facts of a part start empty: its identifying text with no slot written, so
// that the merge knows which slots it wrote.
void start_part_facts(SummaryFacts& facts, const DecodeSetup& setup) {
    start_pass_facts(facts, setup);
    std::memset(facts.ident_text, 0, sizeof facts.ident_text);
}

// The part's facts added to those of the records before it.
void merge_facts(SummaryFacts& into, const SummaryFacts& part) {
    into.osw_search_count += part.osw_search_count;
    into.table_lookup_count += part.table_lookup_count;
    into.repeat_count += part.repeat_count;
    if (part.special_number != -1) into.special_number = part.special_number;
    into.special_flag_seen = into.special_flag_seen || part.special_flag_seen;
    into.status_ef_seen = into.status_ef_seen || part.status_ef_seen;
    into.fleet_mismatch_seen = into.fleet_mismatch_seen || part.fleet_mismatch_seen;
    for (std::size_t i = 0; i + 1 < IDENT_TEXT_SIZE; ++i) {
        if (part.ident_text[i] != 0) into.ident_text[i] = part.ident_text[i];
    }
    for (std::size_t n = 0; n < sizeof into.numbers_seen; ++n) into.numbers_seen[n] |= part.numbers_seen[n];
}

// Where a text capture's parts count their records from: far past any count of the
// true state, so that every position they were seeded with is old to them.
constexpr RecordPosition TEXT_RECORD_BASE = RecordPosition{1} << 48;

// The repeat alert looks back REPEAT_WINDOW records: a position older than that is
// never read again, and 0 is "never".
bool stale(RecordPosition position, RecordPosition now) { return position == 0 || position + REPEAT_WINDOW + 1 < now; }

// A text part's state counted as the true state counts, delta records on: positions
// too old to matter become "never", the others move by delta, and so does the ring
// of the records' offsets, which is kept by record number. (A text capture has no
// time stamps: the time's record is still the one the part was seeded with.)
void shift_positions(DecodeCarry& state, RecordPosition delta) {
    const RecordPosition now = state.record_count;
    const auto shift = [now, delta](RecordPosition& position) {
        position = stale(position, now) ? 0 : position + delta;
    };
    for (RepeatEntry& entry : state.repeat_table) shift(entry.position);
    shift(state.last_nonword_position);
    std::int64_t offsets[OFFSET_RING_SIZE];
    for (std::size_t i = 0; i < OFFSET_RING_SIZE; ++i) offsets[(i + delta) % OFFSET_RING_SIZE] = state.offsets[i];
    std::memcpy(state.offsets, offsets, sizeof offsets);
    state.record_count += delta;
}

// ===== Record numbers of a text capture's parts
// A part of a text capture cannot know how many records (lines that give a word)
// come before it, which the structured forms, the filters and the activity report
// show. A thread of its own reads the capture from its start, ahead of the parts,
// and notes for each part the records begun before its start: a part's decoder
// counts from there once its warm-up is over. The part is still checked against
// the true state where it starts, so a count that came out wrong costs the part
// being decoded again, never a wrong number.
constexpr std::int64_t COUNTS_AHEAD = 4096;  // parts the counter may be ahead of their hand-out

struct RecordCounter {
    const DecodeSetup& setup;
    std::uint16_t handle;
    std::int64_t start_pos;
    std::int64_t part_bytes;
    std::int64_t part_count;
    std::unique_ptr<InputReader> reader;
    std::mutex lock;
    std::condition_variable noted;  // a count was noted, or the counter stopped
    std::condition_variable taken;  // counts were taken, or the pass ends
    std::int64_t counts[COUNTS_AHEAD];  // the count of part k at k % COUNTS_AHEAD
    std::int64_t counted = 0;           // parts counted: 0 to counted - 1
    std::int64_t handed = 0;            // parts whose counts were taken
    bool stopped = false;               // no more counts will come
    bool ending = false;
    WorkerThread* thread = nullptr;

    RecordCounter(const DecodeSetup& setup_, std::uint16_t handle_, std::int64_t start_pos_, std::int64_t part_bytes_,
                  std::int64_t part_count_)
        : setup(setup_), handle(handle_), start_pos(start_pos_), part_bytes(part_bytes_), part_count(part_count_),
          reader(new InputReader) {}
    ~RecordCounter() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            ending = true;
        }
        taken.notify_all();
        join_worker(thread);
    }
};

void count_records(RecordCounter& counter) {
    InputReader& reader = *counter.reader;
    reader_init_at(reader, counter.handle, counter.start_pos, counter.start_pos,
                   counter.start_pos + counter.part_count * counter.part_bytes);
    OutputCapture dropped;
    dropped.discard = true;
    output_capture(&dropped);
    Osw slot{};
    std::int64_t records = 0;
    for (std::int64_t part = 0; part < counter.part_count; ++part) {
        const std::int64_t start = counter.start_pos + part * counter.part_bytes;
        while (reader_offset(reader) < start) {
            if (read_record_decode(reader, counter.setup.options, counter.setup.out, slot) != 0) return;
            ++records;
        }
        std::unique_lock<std::mutex> guard(counter.lock);
        counter.taken.wait(guard, [&counter, part] { return counter.ending || part - counter.handed < COUNTS_AHEAD; });
        if (counter.ending) return;
        counter.counts[part % COUNTS_AHEAD] = records;
        counter.counted = part + 1;
        guard.unlock();
        counter.noted.notify_one();
    }
}

void run_counter(void* context) {
    auto& counter = *static_cast<RecordCounter*>(context);
    try {
        count_records(counter);
    } catch (...) {
        // The reading gave up: the parts not counted are decoded in line, which meets the fault.
    }
    output_capture(nullptr);
    {
        const std::lock_guard<std::mutex> guard(counter.lock);
        counter.stopped = true;
    }
    counter.noted.notify_all();
}

// Waits until the parts before end are counted, or no more counts will come.
void await_counts(RecordCounter& counter, std::int64_t end) {
    std::unique_lock<std::mutex> guard(counter.lock);
    counter.noted.wait(guard, [&counter, end] { return counter.stopped || counter.counted >= end; });
}

// The count of part k, taken (parts are taken in order); -1 when it was not counted.
std::int64_t take_count(RecordCounter& counter, std::int64_t part) {
    std::int64_t records = -1;
    {
        const std::lock_guard<std::mutex> guard(counter.lock);
        if (part < counter.counted) records = counter.counts[part % COUNTS_AHEAD];
        counter.handed = part + 1;
    }
    counter.taken.notify_one();
    return records;
}

void decode_part(PartPool& pool, Part& part, InputReader& reader) {
    reader_init_at(reader, pool.handle, pool.start_pos, part.warm_from, part.stop);
    part.complete = false;
    OutputCapture dropped;
    dropped.discard = true;
    output_capture(&dropped);
    bool ended = decode_records(part.state, reader, part.start);
    part.began = reader_offset(reader);
    if (part.events != nullptr) {
        part.events->count = 0;
        part.events->overflow = false;
    }
    if (!ended) {
        // The warm-up counted from TEXT_RECORD_BASE: the part counts on as the true state does.
        if (part.records_before >= 0) {
            shift_positions(part.state, static_cast<RecordPosition>(part.records_before) - part.state.record_count);
        }
        part.guessed = part.state;
        std::memset(part.state.repeat_keys_read, 0, sizeof part.state.repeat_keys_read);
        part.state.status_forms_read = 0;
        start_part_facts(part.facts, pool.setup);
        capture_clear(part.capture);
        output_capture(&part.capture);
        ended = decode_records(part.state, reader, part.stop);
        part.stop_at = reader_offset(reader);
        part.complete = !ended && !part.capture.overflow && reader_error(reader) == 0 &&
                        (part.events == nullptr || !part.events->overflow);
    }
    output_capture(nullptr);
}

void run_worker(void* context) {
    auto& pool = *static_cast<PartPool*>(context);
    InputReader* reader = nullptr;
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        reader = pool.readers[pool.next_reader++].get();
    }
    while (Part* part = take_part(pool)) {
        try {
            decode_part(pool, *part, *reader);
        } catch (...) {
            // The decoder gave up (a fault it reports and ends on): the program's
            // thread decodes the part itself and meets the fault there.
            output_capture(nullptr);
            part->complete = false;
        }
        bool awaited = false;
        {
            const std::lock_guard<std::mutex> guard(pool.lock);
            part->stage = PartStage::done;
            awaited = pool.awaited == part;
        }
        // Waking a thread is dear where threads are virtual processors: only the
        // program's thread waiting for this very part is woken.
        if (awaited) pool.decoded.notify_one();
    }
}

// ===== Whether a guess holds =====
// Two states take the same course from here on when every value that the decoding
// reads later is the same in both, or, for a record position, when both are too old
// to matter again. A decoder of a text capture whose records are not counted ahead
// cannot know how many records came before its part, so it counts from a base of
// its own: its positions are compared with those of the true state shifted by the
// difference of their record counts.

bool same_word(const Osw& a, const Osw& b) {
    if (a.cmd != b.cmd || a.id != b.id || a.status != b.status || a.gap_kind != b.gap_kind) return false;
    // A marker's own command field is read for its line; an ordinary word's is what
    // an earlier marker left in the slot.
    return a.gap_kind == GAP_NONE || a.saved_cmd == b.saved_cmd;
}

bool same_field(const MessageField& a, const MessageField& b) {
    return a.name == b.name && a.form == b.form && a.value == b.value && a.length == b.length && a.plain == b.plain &&
           std::memcmp(a.shown, b.shown, std::min<std::size_t>(a.length, FIELD_TEXT_SIZE)) == 0;
}

bool key_read(const DecodeCarry& reads, std::size_t key) { return ((reads.repeat_keys_read[key / 64] >> (key % 64)) & 1) != 0; }
bool form_read(const DecodeCarry& reads, std::size_t form) { return ((reads.status_forms_read >> form) & 1) != 0; }

// The guess a against the true state b.
struct Positions {
    RecordPosition now_a, now_b, delta;
    bool same(RecordPosition a, RecordPosition b) const {
        return a + delta == b || (stale(a, now_a) && stale(b, now_b));
    }
};

std::uint32_t pair_of(const RepeatEntry& entry) { return static_cast<std::uint32_t>(entry.cur_id) << 16 | entry.next_id; }

// ----- The repeat alert's entries
// A check of a key at record r with a pair leaves an entry that holds the pair as
// it is; another entry takes the pair and r, and alerts when its position was
// under REPEAT_WINDOW records before r (the alert's note reads the position too).
// A guess starts from the state of some parts before; a key whose pair changed in
// between, unseen by the warm-up, holds another pair or position than the true
// entry. The part's own checks of the key show whether that matters: its first one
// (the pair and where), and the next ones that changed the pair. Once both entries
// have taken a pair at one check, and neither alerted, they are the same; until
// then they differ in their position alone, and each later check that changes the
// pair must find both too old to alert. (Comparing the entries alone, one part in
// ten of a text capture of a busy system was decoded again.)
bool alerts_at(RecordPosition position, RecordPosition r) { return position != 0 && position + REPEAT_WINDOW > r; }

struct RepeatVerdict {
    bool same = true;    // the part's checks of the key go alike from the guess and from the truth
    bool mend = false;   // no check after the first changed the pair: the part's entry ends at position
    RecordPosition position = 0;
};

// The guessed entry a against the true one b, with the part's checks of key in
// reads. Positions are the part's own: b's is moved back by delta.
RepeatVerdict repeat_verdict(const RepeatEntry& a, const RepeatEntry& b, const DecodeCarry& reads, std::size_t key,
                             RecordPosition delta) {
    const RecordPosition b_position = b.position == 0 ? 0 : b.position - delta;
    if (pair_of(a) == pair_of(b) && a.position == b_position) return {};
    const std::uint32_t first_pair = reads.repeat_first_pairs[key];
    const RecordPosition first_at = reads.repeat_first_positions[key];
    const bool a_takes = pair_of(a) != first_pair;
    const bool b_takes = pair_of(b) != first_pair;
    if ((a_takes && alerts_at(a.position, first_at)) || (b_takes && alerts_at(b_position, first_at))) return {false};
    if (a_takes && b_takes) return {};
    const RecordPosition a_after = a_takes ? first_at : a.position;
    const RecordPosition b_after = b_takes ? first_at : b_position;
    const RepeatChanges& changes = reads.repeat_changes[key];
    const std::uint32_t next = a_takes ? changes.second : changes.first;
    if (next == 0) return {true, true, b_after};
    if (next == UINT32_MAX) return {};
    const RecordPosition next_at = first_at + next - 1;
    return {!alerts_at(a_after, next_at) && !alerts_at(b_after, next_at)};
}

// How a part's guessed start compares with the true one.
enum class Course : std::uint8_t {
    same,            // the part's output and end hold
    repeat_entries,  // a repeat entry that the warm-up did not renew makes them wrong
    other,
};

// The repeat entries and status words are compared where reads, the part's state
// at its end, read them: the others it left as they were.
Course same_course(const DecodeCarry& a, const DecodeCarry& b, const DecodeCarry& reads) {
    const Positions at{a.record_count, b.record_count, b.record_count - a.record_count};
    const OswWindow& wa = a.window;
    const OswWindow& wb = b.window;
    if (!same_word(wa.prev, wb.prev) || !same_word(wa.cur, wb.cur) || !same_word(wa.next, wb.next) ||
        !same_word(wa.incoming, wb.incoming)) {
        return Course::other;
    }
    if (a.queue.count != b.queue.count) return Course::other;
    for (std::int16_t i = 0; i < a.queue.count; ++i) {
        if (!same_word(a.queue.entries[i], b.queue.entries[i])) return Course::other;
    }
    if (!at.same(a.last_nonword_position, b.last_nonword_position)) return Course::other;

    if (a.mismatch_block != b.mismatch_block) return Course::other;
    if (a.mismatch_block != -1 &&
        (a.mismatch_reason != b.mismatch_reason || a.mismatch_id != b.mismatch_id ||
         a.mismatch_seen_letter != b.mismatch_seen_letter || a.mismatch_map_letter != b.mismatch_map_letter)) {
        return Course::other;
    }
    for (std::size_t key = 0; key < REPEAT_KEY_COUNT; ++key) {
        if (key_read(reads, key) && !repeat_verdict(a.repeat_table[key], b.repeat_table[key], reads, key, at.delta).same) {
            return Course::repeat_entries;
        }
    }
    for (std::size_t form = 0; form < STATUS_FORM_COUNT; ++form) {
        if (!form_read(reads, form)) continue;
        // Both describe the first word of the form, or both say it is the same
        // again: either way the form's last word is then that one.
        const std::uint16_t first = reads.status_first_ids[form];
        if (a.last_status_words[form] != b.last_status_words[form] &&
            (a.last_status_words[form] == first || b.last_status_words[form] == first)) {
            return Course::other;
        }
    }

    // The rest is read only where messages gather their fields.
    if (!a.collect_fields) return Course::same;
    if (a.code_message != b.code_message) return Course::other;
    if (a.fields.count != b.fields.count) return Course::other;
    for (std::size_t i = 0; i < a.fields.count; ++i) {
        if (!same_field(a.fields.items[i], b.fields.items[i])) return Course::other;
    }
    if (a.notes.count != b.notes.count) return Course::other;
    for (std::size_t i = 0; i < a.notes.count; ++i) {
        if (a.notes.kinds[i] != b.notes.kinds[i] || a.notes.lengths[i] != b.notes.lengths[i] ||
            a.notes.plain[i] != b.notes.plain[i] ||
            std::memcmp(a.notes.lines[i], b.notes.lines[i], std::min<std::size_t>(a.notes.lengths[i], NOTE_TEXT_SIZE)) != 0) {
            return Course::other;
        }
    }
    if (std::memcmp(a.offsets, b.offsets, sizeof a.offsets) != 0) return Course::other;
    if (a.last_time_length != b.last_time_length || a.time_packed != b.time_packed ||
        a.time_record + static_cast<std::uint32_t>(at.delta) != b.time_record ||
        std::memcmp(a.last_time, b.last_time, sizeof a.last_time) != 0) {
        return Course::other;
    }
    // Not compared, because nothing reads them before writing them anew, or they are
    // the same for the whole pass: the template buffer, the digits of the last record
    // and offset written (any value steps to the next), and whether the map lists
    // channels. (The texts made once for the pass are no part of the carry.)
    return Course::same;
}

// The part's repeat entries that differ from the true ones in their position alone
// (repeat_verdict) take the true ones' positions. Positions are the part's own, as
// before shift_positions.
void mend_repeat_entries(DecodeCarry& part_end, const DecodeCarry& guessed, const DecodeCarry& truth, RecordPosition delta) {
    for (std::size_t key = 0; key < REPEAT_KEY_COUNT; ++key) {
        if (!key_read(part_end, key)) continue;
        const RepeatVerdict verdict = repeat_verdict(guessed.repeat_table[key], truth.repeat_table[key], part_end, key, delta);
        if (verdict.mend) part_end.repeat_table[key].position = verdict.position;
    }
}

// The repeat entries and status words that the part never read are still those
// of the state before it.
void keep_unread(DecodeCarry& part_end, const DecodeCarry& before) {
    for (std::size_t key = 0; key < REPEAT_KEY_COUNT; ++key) {
        if (!key_read(part_end, key)) part_end.repeat_table[key] = before.repeat_table[key];
    }
    for (std::size_t form = 0; form < STATUS_FORM_COUNT; ++form) {
        if (!form_read(part_end, form)) part_end.last_status_words[form] = before.last_status_words[form];
    }
}

// Where the warm-up of a text capture's part may start: at the start of a line in
// the bytes before start, as many as about warm_up lines take; -1 when none of them
// ends a line (the part is then decoded in line).
std::int64_t line_start_before(const PartPool& pool, std::int64_t start, RecordPosition warm_up) {
    constexpr std::int64_t LINE_BYTES = 16;  // a little more than a usual line's eleven or twelve
    char bytes[4096];
    const std::int64_t room = std::min<std::int64_t>(sizeof bytes, static_cast<std::int64_t>(warm_up) * LINE_BYTES);
    const std::int64_t from = std::max(pool.start_pos, start - room);
    if (from == pool.start_pos) return from;
    std::size_t got = 0;
    if (file_read_at(pool.handle, bytes, static_cast<std::size_t>(start - from), from, &got) != 0) return -1;
    const char* const lf = find_byte(bytes, got, '\n');
    return lf != nullptr ? from + (lf - bytes) + 1 : -1;
}

}  // namespace

bool decode_in_parallel(InputReader& reader, const DecodeSetup& setup, SummaryFacts& facts) {
    const Options& options = setup.options;
    // A followed capture is read once, as it comes, and a part cannot echo the lines
    // of a text capture in their place among the lines of the parts before it.
    if (options.threads == 1 || options.follow || reader.follow != nullptr) return false;
    if (options.text && options.echo) return false;
    // Where messages gather their fields, record numbers show: a text capture's parts
    // are then counted ahead.
    const bool counted = options.text && (options.form != OutputForm::text || options.filtering() || options.no_idle ||
                                          options.activity);
    const unsigned workers = pass_worker_count(options);
    if (workers < 2) return false;
    const std::int64_t size = regular_file_size(reader.handle);
    const std::int64_t record_size = options.text ? 0 : options.six_byte ? SIX_BYTE_RECORD : FOUR_BYTE_RECORD;
    // A text line of the usual layout takes eleven bytes.
    const std::int64_t part_bytes = static_cast<std::int64_t>(part_records_for(options)) * (options.text ? 11 : record_size);
    const std::int64_t capture_bytes = size - reader.start_pos;
    // A short capture is over before the threads would have started.
    if (size < 0 || capture_bytes < 4 * part_bytes) return false;
    const bool warm_up_set = options.part_warm_up >= 0;
    RecordPosition warm_up = warm_up_set ? static_cast<RecordPosition>(options.part_warm_up) : WARM_UP_RECORDS;

    text_store_make_plain();
    start_pass_facts(facts, setup);
    DecodeState truth(setup, facts);
    start_decode_state(truth);
    const DecodeCarry initial = truth;

    PartPool pool(setup);
    pool.handle = reader.handle;
    pool.start_pos = reader.start_pos;
    pool.record_size = record_size;
    for (unsigned i = 0; i < workers + PARTS_AHEAD; ++i) pool.parts.push_back(std::make_unique<Part>(setup));
    // Not value-initialised: zeroing a reader's buffer would make all of it resident,
    // where a worker's reads touch a few kilobytes of it.
    for (unsigned i = 0; i < workers; ++i) pool.readers.push_back(std::unique_ptr<InputReader>(new InputReader));
    for (unsigned i = 0; i < workers; ++i) {
        WorkerThread* worker = start_worker(run_worker, &pool);
        if (worker == nullptr) break;
        pool.workers.push_back(worker);
    }

    // The last part, open at its end, is decoded in line: the capture may have grown,
    // and its end is the input's.
    const std::int64_t part_count = pool.workers.empty() ? 0 : capture_bytes / part_bytes - 1;
    const auto start_of = [&pool, part_bytes](std::int64_t part) { return pool.start_pos + part * part_bytes; };
    std::unique_ptr<RecordCounter> counter;
    if (counted && part_count > 0) {
        counter = std::make_unique<RecordCounter>(setup, reader.handle, reader.start_pos, part_bytes, part_count);
        counter->thread = start_worker(run_counter, counter.get());
        // Without its thread no part is counted, and every part is decoded in line.
        if (counter->thread == nullptr) counter->stopped = true;
    }
    // A part starts from the latest true state, or from the first one for the
    // capture's first records.
    const auto seed = [&](Part& part) {
        if (part.warm_from == pool.start_pos) {
            static_cast<DecodeCarry&>(part.state) = initial;
        } else {
            static_cast<DecodeCarry&>(part.state) = truth;
            part.state.record_count = record_size != 0 ? static_cast<RecordPosition>((part.warm_from - pool.start_pos) / record_size)
                                                       : TEXT_RECORD_BASE;
        }
        part.stage = PartStage::queued;
    };
    std::int64_t handed = 0;                // the next part to hand out
    std::int64_t redone_by_entries = 0;     // parts decoded again for a repeat entry
    std::int64_t at = reader.start_pos;     // where the true state stands in the capture
    bool ended = false;
    for (std::int64_t next = 0; next < part_count && !ended; ++next) {
        unsigned queued = 0;
        if (counter != nullptr) {
            await_counts(*counter, std::min(handed + static_cast<std::int64_t>(pool.parts.size()), part_count));
        }
        {
            const std::lock_guard<std::mutex> guard(pool.lock);
            for (const auto& slot : pool.parts) {
                if (handed >= part_count) break;
                Part& part = *slot;
                if (part.stage != PartStage::free) continue;
                part.start = start_of(handed);
                part.stop = start_of(handed + 1);
                ++handed;
                if (record_size != 0) {
                    const std::int64_t records = (part.start - pool.start_pos) / record_size;
                    const std::int64_t first = records > static_cast<std::int64_t>(warm_up) ? records - static_cast<std::int64_t>(warm_up) : 0;
                    part.warm_from = pool.start_pos + first * record_size;
                } else {
                    part.warm_from = line_start_before(pool, part.start, warm_up);
                }
                part.reseed = false;
                part.records_before = counter != nullptr ? take_count(*counter, handed - 1) : -1;
                if (counter != nullptr && part.records_before < 0) part.warm_from = -1;
                if (part.warm_from < 0) {
                    // No line starts within reach before the part, or its records were
                    // not counted: the part is decoded in line.
                    part.complete = false;
                    part.stage = PartStage::done;
                    continue;
                }
                seed(part);
                ++queued;
            }
            for (const auto& slot : pool.parts) {
                if (slot->stage == PartStage::done && slot->reseed) {
                    slot->reseed = false;
                    seed(*slot);
                    ++queued;
                }
            }
        }
        // One worker a part: a worker that finds nothing queued would only go back to sleep.
        for (unsigned i = 0; i < queued; ++i) pool.queued.notify_one();

        Part* part = nullptr;
        {
            std::unique_lock<std::mutex> guard(pool.lock);
            for (const auto& slot : pool.parts) {
                if (slot->stage != PartStage::free && slot->start == start_of(next)) part = slot.get();
            }
            pool.awaited = part;
            pool.decoded.wait(guard, [part] { return part->stage == PartStage::done; });
            pool.awaited = nullptr;
            if (part->reseed) {
                // Its seed predates the wrong guess before it: the true state now
                // stands at its start, and a worker decodes it from there.
                part->reseed = false;
                seed(*part);
                guard.unlock();
                pool.queued.notify_one();
                guard.lock();
                pool.awaited = part;
                pool.decoded.wait(guard, [part] { return part->stage == PartStage::done; });
                pool.awaited = nullptr;
            }
        }
        const RecordPosition delta = truth.record_count - part->guessed.record_count;
        // A part counted from a base of its own may start at any count; any other at the true one.
        const bool own_base = record_size == 0 && part->records_before < 0;
        const Course course = part->complete && part->began == at && (own_base || delta == 0)
                                  ? same_course(part->guessed, truth, part->state)
                                  : Course::other;
        if (course == Course::same) {
            output_replay(part->capture);
            if (part->events != nullptr) count_activity_events(*setup.activity, part->events->items, part->events->count);
            mend_repeat_entries(part->state, part->guessed, truth, delta);
            if (delta != 0) shift_positions(part->state, delta);
            keep_unread(part->state, truth);
            static_cast<DecodeCarry&>(truth) = part->state;
            merge_facts(facts, part->facts);
            at = part->stop_at;
            if (setup.parts != nullptr) ++setup.parts->taken;
        } else {
            if (setup.parts != nullptr) ++setup.parts->redone;
            if (course == Course::repeat_entries) ++redone_by_entries;
            if (!warm_up_set && warm_up < WARM_UP_MOST && redone_by_entries >= REDONE_PARTS_LEAST &&
                redone_by_entries * REDONE_PARTS_SHARE > next + 1) {
                warm_up *= 2;
            }
            reader_seek(reader, at);
            ended = decode_records(truth, reader, part->stop);
            at = reader_offset(reader);
            // What made this guess wrong (a time stamp, a channel granted, unseen
            // by the warm-up) most likely makes those of the parts handed out with
            // it wrong too: a part not yet begun takes the state now true, and one
            // begun or done is decoded again from a true state when it is done
            // (one in line after another cost up to ten parts' time for one time
            // stamp in a JSON stream).
            const std::lock_guard<std::mutex> guard(pool.lock);
            for (const auto& slot : pool.parts) {
                if (slot.get() == part || slot->start < part->start) continue;
                if (slot->stage == PartStage::queued) {
                    seed(*slot);
                } else if (slot->stage == PartStage::running || (slot->stage == PartStage::done && slot->warm_from >= 0)) {
                    slot->reseed = true;
                }
            }
        }
        const std::lock_guard<std::mutex> guard(pool.lock);
        part->stage = PartStage::free;
    }
    if (!ended) {
        reader_seek(reader, at);
        decode_records(truth, reader, NO_STOP);
    }
    return true;
}
