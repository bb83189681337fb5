import { render } from "preact";
import "./base.css";
import { installLinkHandling } from "./links";
import { About } from "./views/About";
import { Feedback } from "./views/Feedback";
import { Generator } from "./views/Generator";
import { Preview } from "./views/Preview";

installLinkHandling();

// The window's path picks the view once; the page never navigates.
function View({ path }: { path: string }) {
  if (path === "/about") return <About />;
  if (path === "/feedback") return <Feedback />;
  if (path === "/preview") return <Preview />;
  return <Generator />;
}

render(<View path={window.location.pathname} />, document.getElementById("app")!);
