"""Moves WAV files in time by whole frames: silence added before each, or
frames taken off its start. Used to measure an alignment with its analysis
windows falling elsewhere on the same audio."""
import os
import wave


def shifted_wavs(source, target, samples, names):
    """Copies the WAV files `names` from `source` to `target`, `samples`
    frames of silence added before each (or, when negative, taken off its
    start)."""
    os.makedirs(target, exist_ok=True)
    for name in names:
        with wave.open(os.path.join(source, name)) as w:
            params = w.getparams()
            frames = w.readframes(params.nframes)
        width = params.sampwidth * params.nchannels
        frames = b"\0" * (samples * width) + frames if samples >= 0 else frames[-samples * width:]
        with wave.open(os.path.join(target, name), "wb") as w:
            w.setparams(params)
            w.writeframes(frames)
