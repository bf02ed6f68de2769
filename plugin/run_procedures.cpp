// The procedures of the results form's job run: the signal procedures with the level,
// modulation and noise measurement, whose DSP side is the signals window's station.
#include "mform.h"
#include "plugin_cmd.h"
#include "proc_measure.h"
#include "result1.h"

std::unique_ptr<orv::TRunProcedures> MakeRunProcedures(TResult1&) {
  auto p = std::make_unique<orv::TMeasureProcedures>();
  // The signals window is made after the results form: it is looked up when a
  // measurement needs it, and given the panel's record and folders, which it otherwise
  // takes only when it is shown.
  p->StationSource = []() -> dsp::DspStation* {
    if (!mForm) return nullptr;
    dsp::DspStation& st = mForm->Station;
    st.record = RPU;
    if (RPU && RPU->ProgDir) st.progDir = RPU->ProgDir;
    st.jobDir = JobDir;
    return &st;
  };
  p->SweepModeRequest = [] { return mForm ? mForm->SweepModeRequest : 1; };
  return p;
}
