// The background radio-load database of a job: per frame of every sub-job, 20 traces
// with the device under test off give each point's mean and deviation, one record per
// frame in "<job>.Edb" or "<job>.Hdb".
#pragma once
#include <string>

namespace orv {

class TJobRun;
class TOrvantData;

// The run's database mode for the component in work. The database and the job's keys
// are replaced only when every frame of every sub-job was recorded; a build that stops
// (the operator's or the acquisition's stop) or fails leaves the previous database and
// the keys as they were.
void CreateBackgroundDatabase(TJobRun& run);

// Builds the database file name for the component in work, by way of a temporary file
// beside it; true when complete (name then holds the new database).
bool BuildBackgroundDatabase(TJobRun& run, TOrvantData& data, const std::string& name);

}  // namespace orv
