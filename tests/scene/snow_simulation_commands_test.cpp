/*
 * Drives a simulated snow scene through its command object and checks the outcome through the
 * scene's read-only views of particles, ledges, tree, icicles, gifts and play mode. State that
 * would take many frames to build up, such as deep piles or a falling gift, is planted directly by
 * the test helpers before the command runs. Commands share that state, so order matters: ledges
 * must be placed before heights are set on them, and a listener sees just the cues raised after it
 * is attached. Each test builds its own scene from the same seed and size, so none depends on
 * another.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "core/scene/snow_simulation.h"
#include "snow_simulation_test_access.h"

namespace mistvale {
namespace {

using Access = SnowSimulationTestAccess;

// The dock rectangles below are worked out to end exactly at this height, for example 830 + 70 =
// 900, so changing the size means changing them too.
constexpr double kWidth = 1440;
constexpr double kHeight = 900;

// The fixed display number gives each scene the same seed, which keeps particle counts repeatable
// from run to run.
SnowSimulation makeScene(const SnowSettings& settings = quietSettings()) {
  return SnowSimulation(settings, scene_seeds::forDisplay(1), std::nullopt, kWidth, kHeight);
}

// The quiet scene with icicles growing on the windows' bottom edges.
SnowSettings icySettings() {
  SnowSettings icy = quietSettings();
  icy.iciclesEnabled = true;
  return icy;
}

// The inner list holds a single segment as wide as the edge itself, so the whole bottom edge is
// open.
WindowBottomLedge bottomEdge(std::int64_t window, float minX, float maxX, float y) {
  return WindowBottomLedge{window, minX, maxX, y, {{minX, maxX}}};
}

// A point in the middle of the tree's crown.
Point treeCentre(const SnowSimulation& s) {
  // The placement is there even while the tree is switched off, so this also gives a point for
  // tests that click where no tree is shown. Y grows downwards, hence the subtraction from the
  // base.
  const auto& p = s.christmasTree().currentPlacement();
  return {p.baseX, p.baseY - 0.5 * p.height};
}

// --- Settings. ---

TEST(SnowSimulationCommands, DensitySetsTheActiveFlakeCount) {
  // The expected counts follow 800 + 2000 * density with the density held to 0..1: 0.25 gives 800
  // + 500 = 1300, while 1.7 counts as 1 and gives 2800.
  struct Case {
    double density;
    int flakes;
  };
  const Case cases[] = {{0, 800}, {-0.4, 800}, {0.5, 1800}, {1, 2800}, {1.7, 2800}, {0.25, 1300}};
  // One scene serves all the cases, so the count has to fall as well as rise, as in the last step
  // from 2800 to 1300.
  SnowSimulation s = makeScene();
  for (const Case& c : cases) {
    SnowSettings settings = quietSettings();
    settings.density = c.density;
    s.commands().applySettings(settings);
    EXPECT_EQ(s.snowfall().activeAmbientCount(), c.flakes) << c.density;
    // The settings are kept as given; an out-of-range density is limited for the count but not
    // rewritten in the stored value.
    EXPECT_EQ(s.settings(), settings) << c.density;
  }
}

// Removing the pile turns it into burst particles, and the cap keeps 300 snowy buckets from
// producing a burst each.
TEST(SnowSimulationCommands, SwitchingAccumulationOffShedsAtMost160AndForgetsTheLedges) {
  SnowSimulation s = makeScene();
  // 300 buckets of 4 points, every one snowy.
  placeLedges(s, {exposedLedge(1, 100, 1300, 500)});
  setHeights(s, std::vector<float>(300, 6.0f));
  SnowSettings off = quietSettings();
  off.accumulationEnabled = false;
  s.commands().applySettings(off);
  EXPECT_TRUE(s.heightmaps().ledges().empty());
  EXPECT_GT(s.particles().aliveBurstCount(), 0);
  EXPECT_LE(s.particles().aliveBurstCount(), 160);

  // Switching it on again brings no snow and no ledge until the next ledge update.
  s.commands().applySettings(quietSettings());
  EXPECT_TRUE(s.heightmaps().ledges().empty());
  const std::vector<LedgeGeometry> ledges{exposedLedge(1, 100, 1300, 500)};
  // The geometry has to be sent again because switching off dropped it. The ledge comes back at
  // zero height, so the old pile of 6 is not remembered.
  s.commands().updateLedges(ledges, {}, {});
  ASSERT_EQ(s.heightmaps().ledges().size(), 1u);
  for (float h : s.heightmaps().ledges()[0].heights)
    ASSERT_EQ(h, 0.0f);
}

// Applying settings must shed snow just when accumulation goes off. Sliders such as the wind are
// applied while piles are lying, and a reset here would wipe them at every change. The ledge is
// 400 points wide, which makes 100 buckets.
TEST(SnowSimulationCommands, SettingsThatKeepAccumulationOnKeepThePiles) {
  SnowSimulation s = makeScene();
  placeLedges(s, {exposedLedge(1, 100, 500, 500)});
  setHeights(s, std::vector<float>(100, 3.0f));
  SnowSettings windy = quietSettings();
  windy.wind = 0.9;
  s.commands().applySettings(windy);
  ASSERT_EQ(s.heightmaps().ledges().size(), 1u);
  EXPECT_EQ(s.heightmaps().ledges()[0].heights, std::vector<float>(100, 3.0f));
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
}

TEST(SnowSimulationCommands, SwitchingIciclesOffForgetsTheWindows) {
  SnowSimulation s = makeScene(icySettings());
  const std::vector<WindowBottomLedge> edges{bottomEdge(4, 200, 600, 400),
                                             bottomEdge(5, 700, 900, 300)};
  // The ledge list may be empty while bottom edges arrive; icicles follow the windows' lower edges
  // and need no ledge on top.
  s.commands().updateLedges({}, edges, {});
  EXPECT_EQ(s.icicles().trackedWindowCount(), 2);
  s.commands().applySettings(quietSettings());
  EXPECT_EQ(s.icicles().trackedWindowCount(), 0);
}

TEST(SnowSimulationCommands, CancelInteractionsEndsTheFreezeAndTheAim) {
  SnowSimulation s = makeScene();
  Access::isTimeFrozen(s) = true;
  Access::freezeCharge(s) = 0.7f;
  Access::aimAt(s, 300, 200, 0.6f);
  // One step with the freeze on lets the time scale react before it is recorded, so the later
  // comparison is made in the middle of an interaction.
  s.step({.dt = 0.05f});
  const float scale = s.timedEffects().timeScale();
  s.commands().cancelInteractions();
  EXPECT_FALSE(s.timedEffects().isTimeFrozen());
  EXPECT_EQ(s.timedEffects().freezeCharge(), 0.0f);
  EXPECT_FALSE(s.particles().aimingSnowball().active);
  EXPECT_EQ(s.particles().aimingSnowball().charge, 0.0f);
  // Cancelling clears the flag and the charge but leaves the time scale where it was, so the
  // command itself causes no jump in speed.
  EXPECT_EQ(s.timedEffects().timeScale(), scale);
  // The aimed snowball is dropped, not thrown: no particle comes of it.
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
}

// --- Dock and ledges. ---

TEST(SnowSimulationCommands, DockLedgeMovesTheTreeAndItsAbsenceMovesItBack) {
  SnowSimulation s = makeScene();
  // The static placement function serves as the reference, so the test compares positions without
  // repeating the layout arithmetic.
  const auto noDock = ChristmasTreeSystem::placement(kWidth, kHeight, std::nullopt);
  EXPECT_EQ(s.christmasTree().currentPlacement(), noDock);

  const DockLedge dock(1, DockPlacement::bottom, 400, 1040, 830, Rect{400, 830, 640, 70});
  s.commands().updateDockLedge(dock);
  const auto beside = ChristmasTreeSystem::placement(kWidth, kHeight, dock);
  // Guards the test itself: if the dock did not shift the tree, the checks after it would pass
  // without proving anything.
  ASSERT_NE(beside, noDock);
  EXPECT_EQ(s.christmasTree().currentPlacement(), beside);
  EXPECT_EQ(s.lastDockLedge(), dock);

  // Sending the same dock again must change nothing; the tree may not drift with repeated updates.
  s.commands().updateDockLedge(dock);
  EXPECT_EQ(s.christmasTree().currentPlacement(), beside);

  s.commands().updateDockLedge(std::nullopt);
  EXPECT_FALSE(s.lastDockLedge().has_value());
  EXPECT_EQ(s.christmasTree().currentPlacement(), noDock);
}

// Being hidden differs from being removed. A removed ledge sheds its snow and loses its heights,
// while a hidden one leaves the visible list with its pile set aside, to be restored unchanged
// when it shows again.
TEST(SnowSimulationCommands, ADockHiddenUnderAWindowHidesItsPileTreeAndSnowmanUntilItShows) {
  SnowSettings settings = quietSettings();
  settings.christmasTreeEnabled = true;
  SnowSimulation s = makeScene(settings);
  // A panel along the whole bottom edge: no room beside it, so the tree stands on it.
  const DockLedge dock(1, DockPlacement::bottom, 0, 1440, 868, Rect{0, 868, 1440, 32});
  LedgeGeometry dockTop{LedgeID::dock(1), 0, 1440, 868, {{0, 1440}}};
  s.commands().updateDockLedge(dock);
  s.commands().updateLedges(std::vector{dockTop}, {}, {});
  // The rest of the test relies on this: a tree standing beside the dock would have no reason to
  // hide with it.
  ASSERT_TRUE(s.christmasTree().currentPlacement().standsOnDock);
  // 1440 points at 4 points a bucket make 360 heights.
  setHeights(s, std::vector<float>(360, 9.0f));
  s.commands().spawnSnowman(300);
  ASSERT_EQ(s.playMode().snowmen().size(), 1u);
  // It stands on the panel's top edge, nestled in the pile.
  EXPECT_EQ(s.playMode().snowmen()[0].baseY, 868);
  // A copy, not a reference, because the visible list is emptied further down and the pile must
  // still be there to compare with.
  const LedgeHeightmap pile = s.heightmaps().ledges()[0];

  std::vector<OverlayVertex> vertices(16384);
  // With no kind handed over to sprites, the tree and the snowman have to come out as overlay
  // vertices, so a count of zero later means that they are really hidden.
  const SpriteKindSet noSprites;
  const std::size_t shown = s.writeOverlayShapes(vertices, noSprites);
  ASSERT_GT(shown, 0u);

  // A fullscreen window over the panel: nothing of it is drawn, and no frame changes it.
  dockTop.visibility = LedgeVisibility::hidden;
  // The dock itself is still reported with the same geometry; what hides the pile is the
  // visibility carried by the ledge in the next call.
  s.commands().updateDockLedge(dock);
  s.commands().updateLedges(std::vector{dockTop}, {}, {});
  EXPECT_TRUE(s.heightmaps().ledges().empty());
  EXPECT_TRUE(s.christmasTree().isHidden());
  EXPECT_TRUE(s.playMode().snowmen()[0].isHidden);
  std::vector<DriftVertex> drift(10240);
  EXPECT_EQ(s.writeDriftVertices(drift), 0u);
  EXPECT_EQ(s.writeOverlayShapes(vertices, noSprites), 0u);
  std::vector<SpriteDrawCommand> sprites;
  // The snowman has a second way to the screen, as a sprite, so that route is checked as well as
  // the vertices.
  s.collectSpriteCommands(sprites, SpriteKindSet{MistvaleSpriteKind::snowman});
  EXPECT_TRUE(sprites.empty());
  // Two seconds of frames with a fast cursor inside the pile: its surface lies at 868 - 9 = 859
  // and the cursor is at 860. Neither the cursor nor the passing time may alter the hidden snow.
  for (int frame = 0; frame < 120; ++frame) {
    s.step({.x = 300, .y = 860, .cursorAbsent = false, .dt = 1.0f / 60, .vx = 900, .vy = 0});
  }

  // The window leaves: the pile, the tree and the snowman are back as they were.
  dockTop.visibility = LedgeVisibility::shown;
  // The ledge update alone brings everything back; the dock needs no second report.
  s.commands().updateLedges(std::vector{dockTop}, {}, {});
  ASSERT_EQ(s.heightmaps().ledges().size(), 1u);
  // Compares the whole heightmap, so a change in any bucket during the hidden frames would show.
  EXPECT_EQ(s.heightmaps().ledges()[0], pile);
  EXPECT_FALSE(s.christmasTree().isHidden());
  EXPECT_FALSE(s.playMode().snowmen()[0].isHidden);
  EXPECT_GT(s.writeOverlayShapes(vertices, noSprites), 0u);
}

TEST(SnowSimulationCommands, LedgesRectanglesAndBottomEdgesArriveTogether) {
  SnowSimulation s = makeScene(icySettings());
  const std::vector<LedgeGeometry> ledges{exposedLedge(1, 100, 500, 300),
                                          exposedLedge(2, 600, 1000, 450)};
  // The edge lies at the bottom of the first rectangle: 300 + 400 = 700.
  const std::vector<WindowBottomLedge> edges{bottomEdge(1, 100, 500, 700)};
  const std::vector<Rect> rects{{100, 300, 400, 400}, {600, 450, 400, 300}};
  s.commands().updateLedges(ledges, edges, rects);
  EXPECT_EQ(s.heightmaps().ledges().size(), 2u);
  EXPECT_EQ(s.icicles().trackedWindowCount(), 1);
  ASSERT_EQ(s.trackedWindowRects().size(), 2u);
  EXPECT_EQ(s.trackedWindowRects()[1], rects[1]);

  // A snowy ledge that goes sheds its snow; the rectangles follow the new list.
  setHeights(s, std::vector<float>(100, 5.0f), 0);
  // Each call replaces the previous lists as a whole. Leaving out the first ledge removes it, and
  // an empty list of edges makes the icicles forget their window.
  s.commands().updateLedges(std::span(ledges).subspan(1), {}, std::span(rects).subspan(1));
  EXPECT_EQ(s.heightmaps().ledges().size(), 1u);
  EXPECT_GT(s.particles().aliveBurstCount(), 0);
  EXPECT_LE(s.particles().aliveBurstCount(), 140);
  ASSERT_EQ(s.trackedWindowRects().size(), 1u);
  EXPECT_EQ(s.icicles().trackedWindowCount(), 0);
}

TEST(SnowSimulationCommands, LedgesWithAccumulationOffShedNothingButKeepTheRectangles) {
  SnowSettings off = quietSettings();
  off.accumulationEnabled = false;
  // Icicles are switched on here so that the zero count at the end is due to accumulation being
  // off and not to their own switch.
  off.iciclesEnabled = true;
  SnowSimulation s = makeScene(off);
  const std::vector<LedgeGeometry> ledges{exposedLedge(1, 100, 500, 300)};
  const std::vector<WindowBottomLedge> edges{bottomEdge(1, 100, 500, 700)};
  const std::vector<Rect> rects{{100, 300, 400, 400}};
  s.commands().updateLedges(ledges, edges, rects);
  EXPECT_TRUE(s.heightmaps().ledges().empty());
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  // The rectangles are stored whatever the snow settings say.
  ASSERT_EQ(s.trackedWindowRects().size(), 1u);
  EXPECT_EQ(s.trackedWindowRects()[0], rects[0]);
  // Growth is disabled, so no window is tracked for icicles.
  EXPECT_EQ(s.icicles().trackedWindowCount(), 0);
}

// --- Commands. ---

TEST(SnowSimulationCommands, SummonsRaiseTheirCues) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  s.commands().summonSnowcat();
  // Without a ledge the snowcat drives along the bottom of the screen.
  ASSERT_TRUE(s.snowcat().isActive());
  EXPECT_FALSE(s.snowcat().activeSnowcat()->targetLedgeID.has_value());
  EXPECT_GT(s.snowcat().activeSnowcat()->y, kHeight - 40);
  s.commands().summonSanta();
  EXPECT_TRUE(s.santaSleigh().hasActiveFlight());
  // The cues must come in the order of the commands, one for each summons.
  EXPECT_EQ(cues, (std::vector{WinterSoundEffect::snowcatPurr, WinterSoundEffect::sleighBells}));
  // A second summons replaces the flight under way.
  s.commands().summonSanta();
  EXPECT_TRUE(s.santaSleigh().hasActiveFlight());
  EXPECT_EQ(cues.size(), 3u);
}

// The cue callback is optional. No listener is attached here, so each command must get through its
// cue without one; the snowman is also spawned without a position.
TEST(SnowSimulationCommands, SummonsWithoutAListenerRaiseNothing) {
  SnowSimulation s = makeScene();
  s.commands().summonSnowcat();
  s.commands().summonSanta();
  s.commands().spawnSnowman();
  EXPECT_TRUE(s.santaSleigh().hasActiveFlight());
}

TEST(SnowSimulationCommands, ClearingDropsTheTreeSnowAsPuffsAndKeepsTheLedges) {
  struct Case {
    float depth;
    int puffs;
  };
  // Depth times 26, rounded to the nearest; a light dusting falls unseen.
  const Case cases[] = {{0.5f, 13}, {0.05f, 0}, {0.0f, 0}, {1.0f, 26}};
  for (const Case& c : cases) {
    SnowSimulation s = makeScene();
    std::vector<WinterSoundEffect> cues;
    listenToCues(s, cues);
    Access::christmasTree(s).setBranchSnowDepth(c.depth);
    s.commands().clearAllSnow();
    // The depth goes to zero even when no puff is shown, so a light dusting is cleared too.
    EXPECT_EQ(s.christmasTree().branchSnowDepth(), 0.0f) << c.depth;
    EXPECT_EQ(s.particles().aliveBurstCount(), c.puffs) << c.depth;
    EXPECT_TRUE(cues.empty());
  }
}

// Clearing empties the buckets but leaves the ledge in place to gather snow again, whereas
// switching accumulation off removes the ledge. The cap is 180 here, 160 for the switch and 140
// for a ledge update.
TEST(SnowSimulationCommands, ClearingShedsAtMost180AndKeepsTheLedges) {
  SnowSimulation s = makeScene();
  placeLedges(s, {exposedLedge(1, 100, 1300, 500)});
  setHeights(s, std::vector<float>(300, 6.0f));
  // Only the ledge's snow is counted.
  Access::christmasTree(s).setBranchSnowDepth(0);
  s.commands().clearAllSnow();
  ASSERT_EQ(s.heightmaps().ledges().size(), 1u);
  for (float h : s.heightmaps().ledges()[0].heights)
    ASSERT_EQ(h, 0.0f);
  EXPECT_GT(s.particles().aliveBurstCount(), 0);
  EXPECT_LE(s.particles().aliveBurstCount(), 180);
}

TEST(SnowSimulationCommands, SpawningASnowmanThumps) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  s.commands().spawnSnowman(400.0f);
  // A position that is not a number does not cancel the command: a snowman still appears, with its
  // thump.
  s.commands().spawnSnowman(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(cues,
            (std::vector{WinterSoundEffect::snowballThump, WinterSoundEffect::snowballThump}));
}

// --- Play mode. ---

TEST(SnowSimulationCommands, PlayModeStateSetsAndForcesOffTheFlags) {
  SnowSimulation s = makeScene();
  // Each call states the whole play mode, so a flag left out is off and not carried over from the
  // call before.
  s.commands().setPlayModeState({.sticky = true});
  EXPECT_TRUE(s.playMode().isStickyPlayMode());
  EXPECT_FALSE(s.playMode().isHoldOptionActive());
  s.commands().setPlayModeState({.sticky = true, .optionHeld = true});
  EXPECT_TRUE(s.playMode().isHoldOptionActive());
  // Forcing off wins even though both other flags are set in the same call.
  s.commands().setPlayModeState({.sticky = true, .optionHeld = true, .forceOff = true});
  EXPECT_FALSE(s.playMode().isActive());
  EXPECT_FALSE(s.playMode().rollingSnowball().has_value());
}

TEST(SnowSimulationCommands, AClickOnTheTreeWhileItIsOffShakesNothing) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  Access::christmasTree(s).setBranchSnowDepth(0.8f);
  // The tree keeps its place while switched off, so the click really lands where its crown would
  // be.
  const Point p = treeCentre(s);
  s.commands().handleClick(p.x, p.y);
  EXPECT_EQ(s.christmasTree().rustleVelocity(), 0.0f);
  EXPECT_EQ(s.christmasTree().branchSnowDepth(), 0.8f);
  EXPECT_TRUE(cues.empty());
}

TEST(SnowSimulationCommands, HoverPopsWithinTheSmallerRadius) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  Access::dropGift(s, 600, 300);
  // The margins are measured from the gift's edge, so the test reads the half size from the gift
  // and stays valid for gifts of another size.
  const float half = s.santaSleigh().gifts()[0].halfSize;
  // Just beyond the hover margin but within the click margin.
  const double x = 600 + half + 10;
  s.commands().popGiftUnderCursor(x, 300);
  EXPECT_TRUE(s.santaSleigh().hasGifts());
  EXPECT_TRUE(cues.empty());
  s.commands().handleClick(x, 300);
  EXPECT_FALSE(s.santaSleigh().hasGifts());
  EXPECT_EQ(cues, std::vector{WinterSoundEffect::sleighBells});

  Access::dropGift(s, 600, 300);
  // Six points past the edge is a hit and ten was a miss, which puts the limit for hovering
  // between the two. The click reached at least ten.
  s.commands().popGiftUnderCursor(600 + half + 6, 300);
  EXPECT_FALSE(s.santaSleigh().hasGifts());
  EXPECT_EQ(cues.size(), 2u);
}

TEST(SnowSimulationCommands, LedgeUpdatesForgetTheLedgesOnceAccumulationIsOff) {
  SnowSimulation s = makeScene();
  placeLedges(s, {exposedLedge(1, 100, 1300, 500)});
  setHeights(s, std::vector<float>(300, 6.0f));
  // The settings say no accumulation while the manager still holds a snowy ledge.
  Access::settings(s).accumulationEnabled = false;
  const std::vector<LedgeGeometry> ledges{exposedLedge(1, 100, 1300, 500)};
  s.commands().updateLedges(ledges, {}, {});
  EXPECT_TRUE(s.heightmaps().ledges().empty());
  EXPECT_GT(s.particles().aliveBurstCount(), 0);
  EXPECT_LE(s.particles().aliveBurstCount(), 140);
  // The snow falls from the ledge.
  for (int i = 0; i < s.particles().aliveBurstCount(); ++i)
    EXPECT_NEAR(s.particles().bursts()[static_cast<std::size_t>(i)].y, 500, 40) << i;
}

// --- Clicks, drags and releases. ---

TEST(SnowSimulationCommands, AClickTakesTheGiftThenTheSnowmanThenTheTreeThenStartsABall) {
  SnowSettings tree = quietSettings();
  tree.christmasTreeEnabled = true;
  SnowSimulation s = makeScene(tree);
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  int popped = 0;
  s.setOnGiftPopped([&popped](const GiftPoppedEvent&) { ++popped; });
  const float treeX = s.christmasTree().currentPlacement().baseX;
  s.commands().spawnSnowman(treeX);
  // Spawning the snowman thumps; without this the cue would be counted among those of the first
  // click.
  cues.clear();
  ASSERT_EQ(s.playMode().snowmen().size(), 1u);
  // This reference is used just up to the copy of the wobble below. Later checks index the list
  // anew, since the snowman is cleared halfway through.
  const DesktopSnowman& snowman = s.playMode().snowmen()[0];
  // A point on the snowman's middle, in front of the tree's lower branches.
  const Point p{snowman.baseX, snowman.baseY - 40};
  ASSERT_TRUE(snowman.contains(static_cast<float>(p.x), static_cast<float>(p.y)));
  ASSERT_TRUE(s.christmasTree().contains(p.x, p.y));
  Access::dropGift(s, static_cast<float>(p.x), static_cast<float>(p.y));
  // A new snowman still wobbles from popping up.
  const float wobble = snowman.wobbleVelocity;

  s.commands().handleClick(p.x, p.y);
  EXPECT_FALSE(s.santaSleigh().hasGifts());
  EXPECT_EQ(popped, 1);
  EXPECT_EQ(s.playMode().snowmen()[0].wobbleVelocity, wobble);
  EXPECT_EQ(s.christmasTree().rustleVelocity(), 0.0f);
  EXPECT_EQ(cues, std::vector{WinterSoundEffect::sleighBells});

  s.commands().handleClick(p.x, p.y);
  // Any change of the wobble will do, as the push depends on where the click lands; the tree
  // behind must stay still.
  EXPECT_NE(s.playMode().snowmen()[0].wobbleVelocity, wobble);
  EXPECT_EQ(s.christmasTree().rustleVelocity(), 0.0f);
  EXPECT_EQ(cues.back(), WinterSoundEffect::snowballThump);

  // With the snowman gone the same point reaches the tree, which shakes and rings, and no ball is
  // started.
  s.commands().clearSnowmen();
  s.commands().handleClick(p.x, p.y);
  EXPECT_NE(s.christmasTree().rustleVelocity(), 0.0f);
  EXPECT_EQ(cues.back(), WinterSoundEffect::sleighBells);
  EXPECT_FALSE(s.playMode().rollingSnowball().has_value());

  tree.christmasTreeEnabled = false;
  s.commands().applySettings(tree);
  cues.clear();
  s.commands().handleClick(p.x, p.y);
  // A new ball has a radius of 8 and starts exactly at the click. With the tree off, nothing else
  // at this point takes the click.
  const RollingSnowball started{static_cast<float>(p.x), static_cast<float>(p.y), 8, 0, 0};
  EXPECT_EQ(s.playMode().rollingSnowball(), started);
  // A click elsewhere replaces the ball in hand.
  s.commands().handleClick(200, 300);
  EXPECT_EQ(s.playMode().rollingSnowball(), (RollingSnowball{200, 300, 8, 0, 0}));
  EXPECT_TRUE(cues.empty());
  EXPECT_EQ(popped, 1);
}

// Rolls a ball from (400, 600) in `samples` drag samples of `step` points to the right,
// one sixtieth of a second apart.
void rollBall(SnowSimulation& s, int samples, float step) {
  s.commands().handleClick(400, 600);
  for (int i = 1; i <= samples; ++i)
    s.commands().dragInPlayMode(400 + step * static_cast<float>(i), 600, 1.0f / 60);
}

TEST(SnowSimulationCommands, AFastReleaseThrowsAndASlowOneSetsTheBallDown) {
  struct Case {
    const char* name;
    float step;
    bool thrown;
    bool trail;
  };
  // The two steps are far apart, 1200 against 60 points per second, so the cases don't hinge on
  // the exact speed that separates a throw from setting down.
  const Case cases[] = {
      {"a fast drag throws the ball, silently", 20, true, true},
      {"a slow drag sets it down with a thump", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    std::vector<WinterSoundEffect> cues;
    listenToCues(s, cues);
    rollBall(s, 10, c.step);
    ASSERT_TRUE(s.playMode().rollingSnowball().has_value());
    // Copied before the release, which empties the optional; the radius and position are needed
    // afterwards.
    const RollingSnowball ball = *s.playMode().rollingSnowball();
    // The ball grows in both cases, even over the slow drag's ten points, but just the fast one
    // leaves a trail of particles.
    EXPECT_GT(ball.radius, 8.0f);
    EXPECT_EQ(s.particles().aliveBurstCount() > 0, c.trail);

    s.commands().releaseInPlayMode(ball.x, ball.y);
    EXPECT_FALSE(s.playMode().rollingSnowball().has_value());
    if (c.thrown) {
      ASSERT_EQ(s.playMode().thrownSnowballs().size(), 1u);
      const PlayThrownSnowball& thrown = s.playMode().thrownSnowballs()[0];
      EXPECT_EQ(thrown.radius, ball.radius);
      EXPECT_EQ(thrown.x, ball.x);
      EXPECT_GT(thrown.vx, 0.0f);
      EXPECT_TRUE(cues.empty());
    } else {
      ASSERT_EQ(s.playMode().placedSnowballs().size(), 1u);
      EXPECT_EQ(s.playMode().placedSnowballs()[0].radius, ball.radius);
      EXPECT_EQ(cues, std::vector{WinterSoundEffect::snowballThump});
    }
  }
}

TEST(SnowSimulationCommands, DragWithoutABallStartsOneAndReleaseWithoutOneDoesNothing) {
  SnowSimulation s = makeScene();
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  // Comes first, while no ball exists: it must neither throw nor place one.
  s.commands().releaseInPlayMode(300, 300);
  EXPECT_TRUE(s.playMode().thrownSnowballs().empty());
  EXPECT_TRUE(s.playMode().placedSnowballs().empty());
  s.commands().dragInPlayMode(300, 300, 1.0f / 60);
  // The first drag sample has no earlier position to measure from, so the ball starts at rest with
  // its initial radius and leaves no trail.
  EXPECT_EQ(s.playMode().rollingSnowball(), (RollingSnowball{300, 300, 8, 0, 0}));
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
  EXPECT_TRUE(cues.empty());
}

TEST(SnowSimulationCommands, EndingPlayModeLetsTheBallInHandGoOrDiscardsIt) {
  struct Case {
    const char* name;
    float step;
    bool forceOff;
    std::size_t thrown;
    std::size_t placed;
    std::size_t thumps;
  };
  // A step of 0 sends ten samples at the starting point, so the ball has no speed when play mode
  // ends. The first and last cases roll alike and differ just in the forcing, which decides
  // whether the ball is thrown or lost.
  const Case cases[] = {
      {"a moving ball flies on from its own centre", 20, false, 1, 0, 0},
      {"a resting ball is set down", 0, false, 0, 1, 1},
      {"forcing play mode off discards the ball", 20, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SnowSimulation s = makeScene();
    std::vector<WinterSoundEffect> cues;
    listenToCues(s, cues);
    s.commands().setPlayModeState({.sticky = true});
    rollBall(s, 10, c.step);
    const RollingSnowball ball = *s.playMode().rollingSnowball();
    // Sticky is left out and so goes off, which ends play mode in each case, even when forceOff is
    // false.
    s.commands().setPlayModeState({.forceOff = c.forceOff});
    EXPECT_FALSE(s.playMode().rollingSnowball().has_value());
    EXPECT_FALSE(s.playMode().isActive());
    EXPECT_EQ(s.playMode().thrownSnowballs().size(), c.thrown);
    EXPECT_EQ(s.playMode().placedSnowballs().size(), c.placed);
    EXPECT_EQ(cues.size(), c.thumps);
    if (c.thrown > 0) {
      // No pointer position comes with this command, so the throw has to start from the ball's own
      // centre.
      EXPECT_EQ(s.playMode().thrownSnowballs()[0].x, ball.x);
      EXPECT_EQ(s.playMode().thrownSnowballs()[0].y, ball.y);
    }
  }
}

TEST(SnowSimulationCommands, PointerCommandsIgnoreNonFinitePositions) {
  SnowSettings tree = quietSettings();
  tree.christmasTreeEnabled = true;
  SnowSimulation s = makeScene(tree);
  std::vector<WinterSoundEffect> cues;
  listenToCues(s, cues);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  s.commands().handleClick(nan, 300);
  s.commands().popGiftUnderCursor(300, inf);
  s.commands().dragInPlayMode(nan, nan, 0.016f);
  // Here the position is valid and just the time step is not a number. The drag must be dropped
  // whole; even starting a ball would show in the check below.
  s.commands().dragInPlayMode(300, 300, std::numeric_limits<float>::quiet_NaN());
  s.commands().releaseInPlayMode(inf, 0);
  EXPECT_TRUE(cues.empty());
  EXPECT_FALSE(s.playMode().rollingSnowball().has_value());
  EXPECT_EQ(s.particles().aliveBurstCount(), 0);
}

}  // namespace
}  // namespace mistvale
