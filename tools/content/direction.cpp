#include "direction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "jingle.h"

namespace {

using music::Cue;
using music::CueKind;

constexpr Vec3 kCentre{0, 0, 40};  // the machine's heart: the knot in the orb

float clampUnit(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
float ease(float w) { return w * w * (3.0f - 2.0f * w); }

Vec3 orbit(float radius, float angle, float height) {
  return {radius * std::cos(angle), radius * std::sin(angle), height};
}

// A hit's envelope: nothing before it, its strength at once, then an
// exponential fall over `decay` frames.
float fall(float x, float decay) { return x < 0.0f ? 0.0f : std::exp(-x / decay); }
// A spring let go: the same fall, swinging back past rest and settling.
float spring(float x, float decay, float swing) {
  return x < 0.0f ? 0.0f : std::exp(-x / decay) * std::cos(x / swing);
}

// The hits' falls summed at `t`, each as strong as its hit, over the loop
// and the loops either side (a hit near the end still falls into the start).
template <typename Hits>
float fallsAt(const Hits& hits, float t, float decay, int loopLength) {
  float sum = 0.0f;
  for (const auto& h : hits)
    for (int shift = -loopLength; shift <= loopLength; shift += loopLength)
      sum += h.strength * fall(t - float(h.frame + shift), decay);
  return sum;
}

// The frames a hit's decay is keyed at, after its first.
const int kDecayKeys[] = {1, 2, 4, 7, 11, 16};
const int kSpringKeys[] = {1, 2, 4, 7, 11, 16, 22, 30, 40, 52, 66, 82};

}  // namespace

bool Direction::take(const music::CueList& cues, std::string* error) {
  loop = cues.loopTicks;
  sectionStarts = cues.sectionTicks;
  if (loop <= 0 || sectionStarts.size() != std::size_t(music::kJingleSections)) {
    if (error)
      *error = "the song has " + std::to_string(sectionStarts.size()) + " sections; the direction is written for " +
               std::to_string(int(music::kJingleSections));
    return false;
  }
  // Cuts: every section start but the intro's, and every crash between
  // section starts.
  for (std::size_t s = 1; s < sectionStarts.size(); ++s) cuts.push_back(sectionStarts[s]);
  for (const Cue& c : cues.cues) {
    // The loop's first frame carries no hit: across the seam the motion
    // runs on as across any other step.
    if (c.tick % loop == 0 && c.kind != CueKind::SectionStart) continue;
    if (c.kind == CueKind::Kick) kicks.push_back({c.tick, c.strength});
    if (c.kind == CueKind::Snare) snares.push_back({c.tick, c.strength});
    if (c.kind == CueKind::Bell) chimes.push_back({c.tick, c.strength});
    if (c.kind == CueKind::Crash) {
      crashes.push_back({c.tick, c.strength});
      if (std::find(sectionStarts.begin(), sectionStarts.end(), c.tick) == sectionStarts.end())
        cuts.push_back(c.tick);
      // The loud crashes send a shockwave; the climax's first opens the orb.
      if (c.strength >= 0.7f) shockwaves.push_back({c.tick, c.strength});
      if (c.section == music::kClimax && opening.frame < 0) opening = {c.tick, c.strength};
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // The camera punches in on the kicks, but not on a cut, which is accent
  // enough.
  // The builds punch at half strength.
  for (const Hit& k : kicks) {
    const int section = sectionOf(float(k.frame));
    const bool full = section == music::kDrop || section == music::kDropAnswer || section == music::kClimax;
    const bool building = section == music::kBuild || section == music::kBuildAgain;
    if (!full && !building) continue;
    bool nearCut = false;
    for (int c : cuts) nearCut = nearCut || std::abs(c - k.frame) <= 4;
    if (!nearCut) punches.push_back({k.frame, k.strength * (full ? 1.0f : 0.5f)});
  }
  for (int c : cuts) {
    const int section = sectionOf(float(c));
    const bool mid = std::find(sectionStarts.begin(), sectionStarts.end(), c) == sectionStarts.end();
    shotList.push_back({c, std::string(music::jingleSectionName(section)) + (mid ? ", second half" : "")});
  }
  return true;
}

int Direction::sectionOf(float frame) const {
  const float f = loopFrame(frame, loop);
  int section = 0;
  for (std::size_t s = 0; s < sectionStarts.size(); ++s)
    if (f >= float(sectionStarts[s])) section = int(s);
  return section;
}

// The shot that holds `frame`, and where it is within it: from its cut to
// the next, the last one running on across the loop's seam to the first.
Direction::ShotPose Direction::shotPose(float frame) const {
  const float f = loopFrame(frame, loop);
  std::size_t k = cuts.size() - 1;  // the shot across the seam
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
    if (f >= float(cuts[i]) && f < float(cuts[i + 1])) k = i;
  const float start = float(cuts[k]);
  const float end = k + 1 < cuts.size() ? float(cuts[k + 1]) : float(cuts[0] + loop);
  const float at = f >= start ? f : f + float(loop);
  const float w = (at - start) / (end - start);
  const int section = sectionOf(start);
  const bool mid = std::find(sectionStarts.begin(), sectionStarts.end(), cuts[k]) == sectionStarts.end();
  // A shot that no design below names (a crash the song gained half-way
  // through a section) looks at the machine from the other side.
  const float other = mid ? kPi : 0.0f;

  ShotPose pose{{0, 0, 0}, kCentre, 0.0f};
  switch (section) {
    case music::kOutro:
    case music::kIntro: {
      // Across the seam: from a medium view the camera rises and pulls away
      // to the widest, highest view of the dusk as the loop starts again,
      // then sinks back toward the machine through the intro.
      const float bump = std::sin(kPi * w);
      pose.position = orbit(80.0f + 80.0f * bump, 0.6f + 2.4f * w + other, 42.0f + 40.0f * bump);
      pose.target = {0, 0, 38.0f + 14.0f * bump};
      break;
    }
    case music::kBuild:
      // Low along the floor between two columns, looking up at the machine
      // against the sky, gathering speed.
      pose.position = orbit(64.0f - 6.0f * w, 2.72f + 0.5f * w + 0.34f * w * w + other, 8.0f + 4.0f * w);
      pose.target = {0, 0, 44.0f - 4.0f * w};
      pose.roll = -0.06f;
      break;
    case music::kDrop:
      // Eye level with the orb, half a turn round the machine.
      pose.position = orbit(54.0f - 6.0f * w, 5.2f + kPi * w + other, 46.0f + 6.0f * std::sin(2.0f * kPi * w));
      pose.roll = 0.08f * std::sin(kPi * w);
      break;
    case music::kDropAnswer:
      if (!mid) {
        // From above, the view turning with the rings below.
        const float a = 1.0f + 1.2f * w;
        pose.position = {14.0f * std::cos(a), 14.0f * std::sin(a), 120.0f - 20.0f * w};
        pose.target = {0, 0, 38};
        pose.roll = 0.5f * w;
      } else {
        // Low outside the cage, tilted, the rings turning against the sky
        // above.
        pose.position = orbit(48.0f - 4.0f * w, 3.9f + 0.9f * w, 26.0f + 4.0f * w);
        pose.target = kCentre + Vec3{0, 0, 12.0f};
        pose.roll = 0.3f;
      }
      break;
    case music::kBreakdown:
      // Close to the glass, drifting slowly: the knot shows through it.
      pose.position = orbit(40.0f - 5.0f * w, 0.3f + 0.6f * w + other, 50.0f - 6.0f * w);
      pose.target = {0, 0, 40.0f + 2.0f * std::sin(kPi * w)};
      break;
    case music::kBuildAgain: {
      // Pulling back from the orb through the cage, faster and faster.
      const float out = w * w;
      pose.position = orbit(26.0f + 80.0f * out, 1.8f + 0.5f * w + other, 38.0f + 30.0f * out);
      pose.roll = 0.1f * w;
      break;
    }
    case music::kClimax:
      if (!mid) {
        // The machine opens: a fast turn at a middle distance, the cage's
        // panels flying past the camera.
        pose.position = orbit(62.0f - 12.0f * w, 4.4f + 1.3f * w, 40.0f + 10.0f * w);
      } else {
        // From below, turning the other way, the view swinging level.
        pose.position = orbit(48.0f, 2.0f - 1.4f * w, 12.0f + 8.0f * w);
        pose.target = {0, 0, 46};
        pose.roll = -0.12f + 0.24f * w;
      }
      break;
    default:
      pose.position = orbit(80.0f, other, 45.0f);
      break;
  }
  return pose;
}

CameraMotion Direction::camera() const {
  CameraMotion m;
  m.viewPlan.loopFrames = m.positionPlan.loopFrames = loop;
  m.viewPlan.step = m.positionPlan.step = 4;
  for (int c : cuts) {
    m.viewPlan.breaks.push_back({c - 1, c});
    m.positionPlan.breaks.push_back({c - 1, c});
  }
  for (const Hit& p : punches) m.positionPlan.breaks.push_back({p.frame - 2, p.frame});
  const std::vector<Hit> punchList = punches;
  const int loopLength = loop;
  const Direction* self = this;
  m.position = [self, punchList, loopLength](float t) {
    const ShotPose pose = self->shotPose(t);
    const float push = fallsAt(punchList, t, 6.0f, loopLength);
    return pose.position + (pose.target - pose.position) * (0.06f * push);
  };
  m.target = [self](float t) { return self->shotPose(t).target; };
  m.roll = [self](float t) { return self->shotPose(t).roll; };
  return m;
}

std::vector<Direction::Hit> Direction::merged(const std::vector<Hit>& a, const std::vector<Hit>& b, float weight) {
  std::vector<Hit> out = a;
  for (const Hit& h : b) {
    auto same = std::find_if(out.begin(), out.end(), [&](const Hit& o) { return o.frame == h.frame; });
    if (same != out.end())
      same->strength = std::max(same->strength, h.strength * weight);
    else
      out.push_back({h.frame, h.strength * weight});
  }
  std::sort(out.begin(), out.end(), [](const Hit& x, const Hit& y) { return x.frame < y.frame; });
  return out;
}

TrackPlan Direction::hitPlan(const std::vector<Hit>& hits, int gap) const {
  TrackPlan plan;
  plan.loopFrames = loop;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const int h = hits[i].frame;
    plan.breaks.push_back({h - gap, h});
    const int next = i + 1 < hits.size() ? hits[i + 1].frame : hits[0].frame + loop;
    for (int d : kDecayKeys)
      if (h + d < next - gap - 1) plan.extraFrames.push_back((h + d) % loop);
  }
  return plan;
}

std::function<float(float)> Direction::spin(const std::vector<float>& speeds, int turns) const {
  // The speed eased from one section's to the next over a bar either side
  // of the section start; summed frame by frame into the turn so far.
  auto speedAt = [&](float f) {
    float speed = speeds[std::size_t(sectionOf(f))];
    for (std::size_t s = 0; s < sectionStarts.size(); ++s) {
      const float start = float(sectionStarts[s]);
      const float before = speeds[(s + speeds.size() - 1) % speeds.size()];
      const float after = speeds[s];
      for (float shift : {-float(loop), 0.0f, float(loop)}) {
        const float d = f - (start + shift);
        if (std::fabs(d) < 24.0f) speed = before + (after - before) * ease(clampUnit((d + 24.0f) / 48.0f));
      }
    }
    return speed;
  };
  auto table = std::make_shared<std::vector<float>>(std::size_t(loop) + 1, 0.0f);
  for (int f = 0; f < loop; ++f) (*table)[std::size_t(f) + 1] = (*table)[std::size_t(f)] + speedAt(float(f) + 0.5f);
  const float total = table->back();
  const int loopLength = loop;
  return [table, total, turns, loopLength](float t) {
    const float f = loopFrame(t, loopLength);
    const std::size_t i = std::min(std::size_t(f), std::size_t(loopLength) - 1);
    const float sum = (*table)[i] + ((*table)[i + 1] - (*table)[i]) * (f - float(i));
    return 2.0f * kPi * float(turns) * sum / total;
  };
}

void Direction::pulse(NodeMotion* m, const std::vector<Hit>& hits, float amount, float decay) const {
  const int loopLength = loop;
  m->scalingPlan = hitPlan(hits, 1);
  m->scaling = [hits, amount, decay, loopLength](float t) {
    const float s = 1.0f + amount * fallsAt(hits, t, decay, loopLength);
    return Vec3{s, s, s};
  };
}

NodeMotion Direction::still(Vec3 position) const {
  NodeMotion m;
  m.positionPlan.loopFrames = m.scalingPlan.loopFrames = loop;
  m.position = [position](float) { return position; };
  m.rotation = [](float) { return Quat{0, 0, 0, 1}; };
  m.scaling = [](float) { return Vec3{1, 1, 1}; };
  return m;
}

// Speeds by section: intro, build, drop, answer, breakdown, build again,
// climax, outro.
NodeMotion Direction::rotor() const {
  NodeMotion m = still(kCentre);
  const std::function<float(float)> turn = spin({0.3f, 0.6f, 1.0f, 1.0f, 0.3f, 0.7f, 1.4f, 0.6f}, 4);
  const int loopLength = loop;
  m.position = [loopLength](float t) {
    return kCentre + Vec3{0, 0, 1.5f * std::sin(2.0f * kPi * 8.0f * t / float(loopLength))};
  };
  m.rotation = [turn](float t) { return axisAngle({0, 0, 1}, turn(t)); };
  return m;
}

NodeMotion Direction::knot() const {
  NodeMotion m = still({0, 0, 0});
  const std::function<float(float)> tumble = spin({0.4f, 0.7f, 1.0f, 1.0f, 0.5f, 0.8f, 1.6f, 0.7f}, 8);
  const int loopLength = loop;
  m.rotation = [tumble, loopLength](float t) {
    return axisAngle({0, 0, 1}, -tumble(t)) *
           axisAngle({1, 0, 0}, 0.5f * std::sin(2.0f * kPi * 6.0f * t / float(loopLength)));
  };
  // Kicks and the bell pulse it, never so much that it would touch the
  // glass around it (it is 10.1 across the middle, the glass 11 inside).
  const std::vector<Hit> pulses = merged(kicks, chimes, 0.8f);
  const Hit open = opening;
  m.scalingPlan = hitPlan(pulses, 1);
  m.scaling = [pulses, open, loopLength](float t) {
    float s = 1.0f + 0.06f * fallsAt(pulses, t, 5.0f, loopLength);
    // It grows only while the orb stands open, and is back to its size
    // before the halves come near it again.
    if (open.frame >= 0) {
      const float x = loopFrame(t - float(open.frame), loopLength);
      s += 0.35f * ease(clampUnit(x / 40.0f)) * (1.0f - ease(clampUnit((x - 60.0f) / 140.0f)));
    }
    return Vec3{s, s, s};
  };
  return m;
}

// The orb's halves: together they are the glass orb; on the climax's first
// crash they spring apart, the upper one up and the lower one down, and
// close again over the next seconds. Snares and the bell make the glass
// breathe.
NodeMotion Direction::orbHalf(bool upper) const {
  NodeMotion m = still({0, 0, 0});
  const std::function<float(float)> turn = spin({0.2f, 0.3f, 0.5f, 0.5f, 0.2f, 0.3f, 0.6f, 0.3f}, -1);
  m.rotation = [turn](float t) { return axisAngle({0.3f, 0, 1}, turn(t)); };
  const Hit open = opening;
  const int loopLength = loop;
  if (open.frame >= 0) {
    m.positionPlan.loopFrames = loop;
    m.positionPlan.breaks.push_back({open.frame - 1, open.frame});
    for (int d : {1, 2, 4, 8, 16}) m.positionPlan.extraFrames.push_back((open.frame + d) % loop);
  }
  const float lift = upper ? 17.0f : -13.0f;
  m.position = [open, lift, loopLength](float t) {
    if (open.frame < 0) return Vec3{0, 0, 0};
    const float x = loopFrame(t - float(open.frame), loopLength);
    const float opened = (1.0f - std::exp(-x / 3.0f) * 0.35f) * (1.0f - ease(clampUnit((x - 120.0f) / 240.0f)));
    return Vec3{0, 0, lift * (x < float(loopLength) - 1.0f ? opened : 0.0f)};
  };
  pulse(&m, merged(snares, chimes, 0.8f), 0.06f, 6.0f);
  return m;
}

NodeMotion Direction::innerRing() const {
  NodeMotion m = still({0, 0, 0});
  const std::function<float(float)> turn = spin({0.3f, 0.6f, 1.0f, 1.0f, 0.3f, 0.8f, 1.5f, 0.6f}, 3);
  m.rotation = [turn](float t) { return axisAngle({1, 0, 0}, turn(t) + 0.5f); };
  pulse(&m, kicks, 0.08f, 5.0f);
  return m;
}

NodeMotion Direction::outerRing() const {
  NodeMotion m = still({0, 0, 0});
  const std::function<float(float)> turn = spin({0.3f, 0.5f, 1.0f, 1.0f, 0.3f, 0.7f, 1.5f, 0.5f}, -5);
  m.rotation = [turn](float t) { return axisAngle({0, 1, 0}, turn(t) + 1.0f); };
  pulse(&m, snares, 0.10f, 6.0f);
  return m;
}

NodeMotion Direction::sphere(Vec3 position, int turns, bool first) const {
  NodeMotion m = still(position);
  const int loopLength = loop;
  const float direction = first ? 1.0f : -1.0f;
  m.rotation = [turns, direction, loopLength](float t) {
    return axisAngle({0, 0, 1}, direction * 2.0f * kPi * float(turns) * t / float(loopLength));
  };
  pulse(&m, merged(snares, chimes, 1.0f), 0.45f, 6.0f);
  return m;
}

NodeMotion Direction::cage() const {
  NodeMotion m = still(kCentre);
  const std::function<float(float)> turn = spin({0.4f, 0.6f, 1.0f, 1.0f, 0.4f, 0.7f, 1.4f, 0.6f}, -2);
  m.rotation = [turn](float t) { return axisAngle({0, 0, 1}, turn(t)) * axisAngle({1, 0, 0}, 0.35f); };
  pulse(&m, merged(kicks, chimes, 0.7f), 0.10f, 5.0f);
  return m;
}

// A panel of the cage: on every crash it springs out along its direction
// from the centre, as far as the crash is loud, each panel a little
// differently, and swings back into place.
NodeMotion Direction::cagePanel(Vec3 centre, int index) const {
  NodeMotion m = still(centre);
  const std::vector<Hit> bursts = crashes;
  const int loopLength = loop;
  const float jitter = 0.75f + 0.5f * std::fabs(std::sin(float(index) * 12.9898f));
  m.positionPlan.loopFrames = loop;
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    const int h = bursts[i].frame;
    m.positionPlan.breaks.push_back({h - 1, h});
    const int next = i + 1 < bursts.size() ? bursts[i + 1].frame : bursts[0].frame + loop;
    for (int d : kSpringKeys)
      if (h + d < next - 2) m.positionPlan.extraFrames.push_back((h + d) % loop);
  }
  m.position = [centre, bursts, loopLength, jitter](float t) {
    float out = 0.0f;
    for (const Hit& h : bursts) {
      const float reach = 1.3f * std::max(0.0f, h.strength - 0.25f) * jitter;
      for (int shift = -loopLength; shift <= loopLength; shift += loopLength)
        out += reach * spring(t - float(h.frame + shift), 28.0f, 13.0f);
    }
    return centre * (1.0f + out);
  };
  return m;
}

// The shockwave: a neon band that stands hidden at the machine's heart
// (shrunk to nothing) until a loud crash, then races out past the camera to
// the sky in 60 frames and is gone.
NodeMotion Direction::shockwave(Vec3 position) const {
  NodeMotion m = still(position);
  // Tilted, so that a camera at the machine's height sees it as a ring.
  m.rotation = [](float) { return axisAngle({1, 0.3f, 0}, 0.45f); };
  constexpr int kRun = 60;
  constexpr float kHidden = 0.001f;
  const std::vector<Hit> waves = shockwaves;
  const int loopLength = loop;
  m.scalingPlan.loopFrames = loop;
  for (const Hit& w : waves) {
    m.scalingPlan.breaks.push_back({w.frame - 1, w.frame});
    m.scalingPlan.breaks.push_back({w.frame + kRun - 1, w.frame + kRun});
    for (int d = 2; d < kRun - 2; d += 2) m.scalingPlan.extraFrames.push_back((w.frame + d) % loop);
  }
  m.scaling = [waves, loopLength](float t) {
    for (const Hit& w : waves) {
      const float x = loopFrame(t - float(w.frame), loopLength);
      if (x < float(kRun)) {
        const float r = 12.0f + 420.0f * std::pow(x / float(kRun), 1.7f);
        return Vec3{r, r, r * 0.4f};
      }
    }
    return Vec3{kHidden, kHidden, kHidden};
  };
  return m;
}

std::string Direction::describe() const {
  std::string text = "# shots: first frame, section\n";
  char line[160];
  for (const Shot& s : shotList) {
    std::snprintf(line, sizeof line, "shot %5d  %s\n", s.start, s.name.c_str());
    text += line;
  }
  std::snprintf(line, sizeof line, "# %zu kicks, %zu snares and claps, %zu crashes, %zu bell notes, %zu camera "
                "punches, %zu shockwaves, the orb opens at %d\n",
                kicks.size(), snares.size(), crashes.size(), chimes.size(), punches.size(), shockwaves.size(),
                opening.frame);
  text += line;
  return text;
}
