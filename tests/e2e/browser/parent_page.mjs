// The parent's page in a real browser (Debian's chromium, headless, through playwright-core).
//   node parent_page.mjs read|finish
// Environment: PIBO_URL (the server), PIBO_MOBILE, PIBO_CHILD_PASSWORD, PIBO_EXPECT (texts the day
// must show, joined by "\n"), PIBO_STATE (the browser state kept between the phases),
// PIBO_SCREENSHOT (file), CHROMIUM (the browser).
import { chromium } from "playwright-core";
import { readFileSync } from "node:fs";

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const base = env("PIBO_URL");
const phase = process.argv[2];
const expected = env("PIBO_EXPECT").split("\n").filter(Boolean);
const parentPassword = "parent-secret-1";

function check(ok, what) {
  if (!ok) throw new Error(what);
  console.log(`ok ${what}`);
}

const browser = await chromium.launch({ executablePath: env("CHROMIUM"), headless: true, args: ["--no-sandbox"] });
let failed = false;
try {
  const context = await browser.newContext(
    phase === "read" ? { viewport: { width: 420, height: 900 } } : { storageState: env("PIBO_STATE"), viewport: { width: 420, height: 900 }, acceptDownloads: true });
  const page = await context.newPage();
  const outside = [];
  page.on("request", (r) => { if (!r.url().startsWith(base)) outside.push(r.url()); });
  await page.goto(`${base}/parent`);
  if (phase === "read") {
    const setup = page.locator('form[action="/parent/setup"]');
    await setup.locator('input[name="mobile"]').fill(env("PIBO_MOBILE"));
    await setup.locator('input[name="child_password"]').fill(env("PIBO_CHILD_PASSWORD"));
    await setup.locator('input[name="new_password"]').fill(parentPassword);
    await Promise.all([page.waitForURL(`${base}/parent`), setup.locator("button").click()]);
    const day = await page.locator("#day").innerText();
    for (const text of expected) check(day.includes(text), `the day shows "${text}"`);
    check((await page.locator("svg.chart").count()) === 1, "the week's chart is drawn");
    await page.locator('input[name="minutes"]').fill("1");
    await Promise.all([page.waitForURL(`${base}/parent`), page.locator('form[action="/parent/limit"] button').click()]);
    check((await page.locator("#limit").innerText()).includes("每天 1 分钟"), "the limit is set");
    await context.storageState({ path: env("PIBO_STATE") });
  } else {
    check((await page.locator("#minutes").innerText()).includes("2 分钟"), "the time with Pibo has reached the limit");
    await page.screenshot({ path: env("PIBO_SCREENSHOT"), fullPage: true });
    const [download] = await Promise.all([page.waitForEvent("download"), page.locator('a[href="/parent/export"]').click()]);
    const data = JSON.parse(readFileSync(await download.path(), "utf8"));
    check(data.account.mobile === env("PIBO_MOBILE") && data.dailyLimitMinutes === 1, "the download holds the account");
    const said = data.events.filter((e) => e.kind === "aisay").map((e) => e.data.content);
    for (const text of expected) check(said.some((s) => s.includes(text)), `the download holds "${text}"`);
    page.on("dialog", (d) => d.accept());
    await page.locator('#erase input[name="confirm"]').check();
    await Promise.all([page.waitForURL(`${base}/parent`), page.locator("#erase button").click()]);
    const day = await page.locator("#day").innerText();
    for (const text of expected) check(!day.includes(text), `"${text}" is gone`);
    check((await page.locator("#day li").count()) === 0, "the day is empty");
  }
  check(outside.length === 0, `nothing is fetched from another host ${outside.join(" ")}`);
} catch (e) {
  console.error(`FAILED: ${e.message}`);
  failed = true;
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
