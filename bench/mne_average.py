"""The EEG benchmark's jobs done with MNE-Python, as a researcher would do
them: read the BDF+ file, find the stimulus events, cut the epochs of the
two stimuli, average them and compute the coefficient from the two averages.

    /usr/bin/python3 bench/mne_average.py eeg1h.bdf face house all
    /usr/bin/python3 bench/mne_average.py eeg1h.bdf face house first
    /usr/bin/python3 bench/mne_average.py eeg1h.bdf 1 2 all status

"all" averages every sweep of each stimulus; "first" takes the first one
only, as a single-sweep report does.  The stimuli are annotation texts and
the sides O4 and O3; with "status" they are codes in the low 16 bits of the
Status channel and the sides O4-Fz and O3-Fz.  Prints the coefficient.
"""
import sys

import mne
import numpy as np

# BioSemi's Status keeps the stimulus codes in its low 16 bits; MNE reads
# bit 16 as well, which the amplifier sets and clears on its own.
STATUS_CODE_MASK = 0xFFFF


def coefficient(od, os, frequency):
    # The window sizes and the trailing mean as the program defines them;
    # numpy's double precision, so only close to the program's bits.
    n = int(0.3 * frequency + 0.5)
    m = int(0.06 * frequency + 0.5)
    detrended = []
    for average in (od, os):
        difference = average[0, :n] - average[1, :n]
        means = np.convolve(difference, np.ones(m) / m, mode="valid")  # samples m..n
        detrended.append(difference[m - 1:] - means)
    product = detrended[0] * detrended[1]
    return product.sum() / np.abs(product).sum()


def status_events(raw):
    # A marker is every change of the masked code to a non-zero value, one
    # sample long or more, the first sample included.
    return mne.find_events(raw, stim_channel="Status", mask=STATUS_CODE_MASK, mask_type="and",
                           initial_event=True, consecutive=True, shortest_event=1)


def main():
    path, od_stimulus, os_stimulus, which = sys.argv[1:5]
    status = sys.argv[5:6] == ["status"]
    mne.set_log_level("ERROR")
    raw = mne.io.read_raw_bdf(path, preload=False)
    if status:
        events = status_events(raw)
        ids = {od_stimulus: int(od_stimulus), os_stimulus: int(os_stimulus)}
        picks = ["O4", "O3", "Fz"]
    else:
        events, ids = mne.events_from_annotations(raw)
        picks = ["O4", "O3"]
    frequency = raw.info["sfreq"]
    n = int(0.3 * frequency + 0.5)
    averages = []
    for stimulus in (od_stimulus, os_stimulus):
        chosen = events[events[:, 2] == ids[stimulus]]
        if which == "first":
            chosen = chosen[:1]
        epochs = mne.Epochs(raw, chosen, event_id={stimulus: ids[stimulus]}, tmin=0.0, tmax=(n - 1) / frequency,
                            baseline=None, picks=picks, preload=True)
        average = epochs.average(picks=picks).get_data()
        if status:
            # The common reference taken off the averages: the same as
            # averaging O4-Fz and O3-Fz sweep by sweep, the mean being linear.
            average = average[:2] - average[2]
        averages.append(average)
    print(f"{coefficient(averages[0], averages[1], frequency):.6f}")


if __name__ == "__main__":
    main()
