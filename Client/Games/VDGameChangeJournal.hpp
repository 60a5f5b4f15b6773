#pragma once
// The numbered changes of game records' values, the last few thousand of them: a list that
// kept its answers for every record asks which records changed since it last looked and
// reads only those again. Any thread may note a change; whoever asks gets every record
// changed in the range, or no answer when part of it is forgotten or still being written.

#include <cstdint>
#include <vector>

class VDGame;

namespace VDGameChangeJournal {

// Called after the record's values changed.
void noteChange(const VDGame &record);
// The number the next change will get. Read it before reading the records.
std::uint64_t nextNumber();
// Appends to records the records of the changes numbered [from, to); false (records then
// unspecified) when the journal no longer holds them all.
bool recordsChangedBetween(std::uint64_t from, std::uint64_t to, std::vector<const VDGame *> &records);

} // namespace VDGameChangeJournal
